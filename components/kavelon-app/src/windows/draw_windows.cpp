#include <imgui_internal.h>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

// A window that the open viewer covers cannot be seen; the close key passes
// it by and reaches what can. A window the toolkit does not know is taken
// as seen.
bool under_the_viewer(KavelonApp& app, const std::vector<std::unique_ptr<FloatingWindow>>& windows,
                      const bool* open) {
    if (!app.viewer.open_index || ImGui::GetCurrentContext() == nullptr) return false;
    const std::string viewer_title(i18n::tr(i18n::keys::frame_viewer));
    ImGuiWindow* viewer = ImGui::FindWindowByName(viewer_title.c_str());
    if (viewer == nullptr || !viewer->WasActive) return false;
    for (const auto& window : windows) {
        if (&window->open_flag(app) != open) continue;
        ImGuiWindow* shown = ImGui::FindWindowByID(FloatingWindow::toolkit_id(window->id()));
        return shown != nullptr && ImGui::FindWindowDisplayIndex(shown) < ImGui::FindWindowDisplayIndex(viewer);
    }
    return false;
}

}  // namespace

void KavelonApp::draw_floating_windows(kavelon_ui::UiContext& ctx) {
    for (const auto& window : floating_windows_) window->draw(*this, ctx);
}

// The fixed order, topmost first. Windows not listed here yet add
// themselves at their place in that order.
bool KavelonApp::close_topmost_window() {
    bool& review = catalogue.marks.panel().review_open;
    for (bool* open : {&exports.archive_dialog_open, &exports.confirm_open, &review, &catalogue.disk_trash.open,
                       &windows.database, &windows.shortcuts.open, &windows.settings, &windows.stats,
                       &windows.logs.open, &sign_in.window_open, &sources.disk_browser.open, &sources.share.open,
                       &windows.tag_window.open, &windows.routing, &exports.delivery.open, &windows.license,
                       &windows.golden_help, &windows.about, &windows.changelog}) {
        if (!*open || under_the_viewer(*this, floating_windows_, open)) continue;
        if (open == &exports.archive_dialog_open) {
            cancel_pending_archive();
        } else if (open == &exports.delivery.open) {
            exports.delivery.finish(backends.delivery.get());
        } else if (open == &exports.confirm_open) {
            exports.confirm_open = false;
            exports.pending.reset();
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
