#pragma once
// The public link window: a link typed or pasted, opened as the gallery.

#include "kavelon_app/chrome/share_dialog.hpp"
#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

struct ShareWindowRequests {
    bool open = false;   // "Open" or Enter in the field
    bool close = false;  // "Close"
};

// The window's contents; only edits the text and fills the requests.
void render_share_window(ShareDialog& dialog, ShareWindowRequests& requests);
// Closes, or parses the text and opens the link it names.
void apply_share_requests(KavelonApp& app, kavelon_ui::UiContext& ctx, const ShareWindowRequests& requests);

class ShareWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_share_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    ShareWindowRequests requests_;
};

}  // namespace kavelon_app
