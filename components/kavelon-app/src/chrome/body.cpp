#include <imgui.h>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {
constexpr ImGuiWindowFlags BODY_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
}

// The central area below the toolbar: the comparison, or the gallery with
// its tree and status bar. The viewer is drawn over it by the frame. The
// load messages are drained here whatever is shown, the start screen too.
void KavelonApp::body(kavelon_ui::UiContext& ctx) {
    repaint_relay->set(ctx.repainter());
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

// The gallery view's place until the grid draws there: the sort and search
// bar over a gallery, else the load's progress and the status line.
void KavelonApp::draw_gallery_view(kavelon_ui::UiContext& ctx) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + chrome.toolbar_height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, viewport->WorkSize.y - chrome.toolbar_height));
    if (ImGui::Begin("kavelon_body", nullptr, BODY_FLAGS)) {
        if (gallery.gallery) {
            sort_panel(ctx);  // shows the status line under its row
        } else {
            if (gallery.loading) ImGui::TextDisabled("%s", gallery.load_progress.label().c_str());
            if (!chrome.status.empty()) ImGui::TextWrapped("%s", chrome.status.c_str());
        }
    }
    ImGui::End();
}

}  // namespace kavelon_app
