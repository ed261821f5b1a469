#include "kavelon_ui/frame_settle.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace kavelon_ui {

bool needs_another_frame() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return false;
    for (const ImGuiWindow* w : g->Windows) {
        if (!w->Active) continue;
        if (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0 || w->AutoFitFramesX > 0 ||
            w->AutoFitFramesY > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kavelon_ui
