#include "kavelon_app/app.hpp"

namespace kavelon_app {

void KavelonApp::draw_floating_windows(kavelon_ui::UiContext& ctx) {
    for (const auto& window : floating_windows_) window->draw(*this, ctx);
}

// The fixed order, topmost first. Windows not listed here yet add
// themselves at their place in that order.
bool KavelonApp::close_topmost_window() {
    bool& review = catalogue.marks.panel().review_open;
    for (bool* open : {&review, &catalogue.disk_trash.open, &windows.database, &windows.shortcuts.open,
                       &windows.settings, &windows.stats, &windows.logs.open, &sign_in.window_open, &sources.disk_browser.open, &sources.share.open,
                       &windows.tag_window.open, &windows.routing, &exports.delivery.open, &windows.license,
                       &windows.golden_help, &windows.about, &windows.changelog}) {
        if (!*open) continue;
        if (open == &exports.delivery.open) {
            exports.delivery.finish(backends.delivery.get());
        } else if (open == &review) {
            catalogue.marks.close_review();
        } else if (open == &windows.shortcuts.open) {
            windows.shortcuts.close();
        } else {
            *open = false;
        }
        return true;
    }
    return false;
}

}  // namespace kavelon_app
