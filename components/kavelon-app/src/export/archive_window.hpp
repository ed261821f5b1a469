#pragma once
// "Export to ZIP": what goes into the archive, where it goes and its name.
// The body draws a copy of the pending archive and fills an answer; the
// window writes the edits back and applies the answer right after.

#include "kavelon_app/export/pending_archive.hpp"
#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

struct ArchiveWindowView {
    PendingArchive edit;
    bool disk_backend = false;
    bool signed_in = false;
    bool running = false;
};

struct ArchiveAnswer {
    bool create = false;
    bool cancel = false;
};

void render_archive_window(ArchiveWindowView& view, ArchiveAnswer& answer);

// The window's copy of the pending archive (there must be one), with the
// backends, the sign-in state and the running flag it depends on.
[[nodiscard]] ArchiveWindowView archive_window_view(const KavelonApp& app);

// Whether "Create" may be pressed.
[[nodiscard]] bool archive_create_enabled(const ArchiveWindowView& view);

// Anchored at the centre as it opens, then kept in place and width while
// the choices change it; not movable, resizable or collapsible; no close
// button: its two buttons end it.
class ArchiveWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_archive_dialog"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    ArchiveWindowView view_;
    ArchiveAnswer answer_;
};

}  // namespace kavelon_app
