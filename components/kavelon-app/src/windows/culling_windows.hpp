#pragma once
// The review before marked frames go to the trash, and the Disk trash with
// its restore. Each body fills an answer while it is drawn; the window
// applies it right after.

#include <optional>

#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_tags/deletion_panel.hpp"
#include "kavelon_tags/trash_panel.hpp"

namespace kavelon_app {

struct DeletionAnswer {
    bool confirm = false;  // "To trash"
    bool cancel = false;
};

void render_deletion_window(const kavelon_tags::DeletionPanel& panel, DeletionAnswer& answer);
// Closed or cancelled: the review ends; confirmed: the run starts;
// otherwise the window stays only while frames are marked.
void apply_deletion_answer(KavelonApp& app, const DeletionAnswer& answer);

struct TrashAnswer {
    bool refresh = false;  // "Refresh" or "Retry"
    std::optional<kavelon_tags::TrashedResource> restore;
    bool close = false;
};

void render_trash_window(const kavelon_tags::TrashPanel& panel, TrashAnswer& answer);
// A close drops a restore asked in the same frame; a restore wins over a
// refresh.
void apply_trash_answer(KavelonApp& app, const TrashAnswer& answer);

// "Move to trash": anchored above the bottom edge, not movable, resizable
// or collapsible.
class DeletionWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_deletion_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    DeletionAnswer answer_;
};

// "Disk trash": anchored, resizable, 560 points wide at first.
class DiskTrashWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_disk_trash_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    TrashAnswer answer_;
    bool was_loading_ = false;
};

}  // namespace kavelon_app
