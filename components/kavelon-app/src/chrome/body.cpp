#include <imgui.h>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// The central area below the toolbar: the comparison, or the gallery with
// its tree and status bar. The viewer is drawn over it by the frame. The
// load messages are drained here whatever is shown, the start screen too;
// a source being opened is taken in even from the comparison.
void KavelonApp::body(kavelon_ui::UiContext& ctx) {
    repaint_relay->set(ctx.repainter());
    take_opening_source(ctx);
    using kavelon_domain::AppState;
    if (chrome.central_view == AppState::Comparing) {
        host_comparison(ctx);
        return;
    }
    if (chrome.central_view == AppState::Gallery) {
        handle_gallery_and_viewer_keys(ctx);
        if (chrome.central_view == AppState::Comparing) {
            ctx.repainter()->request_repaint();
            return;
        }
    }
    poll_load(ctx);
    if (viewer.open_index) {
        log_scroll_profile();
        return;
    }
    draw_directory_tree_panel(ctx);
    if (gallery.gallery) draw_status_bar(ctx);
    draw_gallery_view(ctx);
}

}  // namespace kavelon_app
