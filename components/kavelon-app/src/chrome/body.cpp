#include <imgui.h>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {
constexpr ImGuiWindowFlags BODY_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNav;
}

// The central area below the toolbar. The gallery, the viewer and the
// comparison each draw here by the central view; until a source is open it
// shows the status line.
void KavelonApp::body(kavelon_ui::UiContext&) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + chrome.toolbar_height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, viewport->WorkSize.y - chrome.toolbar_height));
    if (ImGui::Begin("kavelon_body", nullptr, BODY_FLAGS)) {
        if (gallery.loading) ImGui::TextDisabled("%s", gallery.load_progress.label().c_str());
        if (!chrome.status.empty()) ImGui::TextWrapped("%s", chrome.status.c_str());
    }
    ImGui::End();
}

}  // namespace kavelon_app
