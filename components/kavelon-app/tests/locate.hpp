#pragma once
// Finds where an item of a headless frame was drawn by moving the pointer
// over a rectangle until the toolkit reports the item hovered, and clicks it.

#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

#include "kavelon_ui/headless.hpp"

namespace app_test {

inline ImGuiWindow* window_by_id(const std::string& id) { return ImGui::FindWindowByID(ImHashStr(("###" + id).c_str())); }

// The child window of `parent` whose name starts with the given id text.
inline ImGuiWindow* child_of(const ImGuiWindow* parent, const std::string& id) {
    const std::string prefix = std::string(parent->Name) + "/" + id + "_";
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->ParentWindow == parent && std::string(w->Name).starts_with(prefix)) return w;
    }
    return nullptr;
}

// The id of a widget labelled `label` under the given id seed.
inline ImGuiID item_id(ImGuiID seed, const std::string& label) { return ImHashStr(label.c_str(), 0, seed); }

// Rows top to bottom (or bottom to top), 4 points apart, 6 across.
inline std::optional<ImVec2> locate(kavelon_ui::HeadlessUi& ui, const std::function<void()>& draw, ImRect area,
                                    ImGuiID id, bool from_bottom = false) {
    for (float dy = 2.0f; dy < area.GetHeight(); dy += 4.0f) {
        const float y = from_bottom ? area.Max.y - dy : area.Min.y + dy;
        for (float x = area.Min.x + 2.0f; x < area.Max.x; x += 6.0f) {
            ui.set_mouse(ImVec2(x, y), false);
            ui.frame(draw);
            if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
    }
    return std::nullopt;
}

// Press and release over `at`, one frame each.
inline void click(kavelon_ui::HeadlessUi& ui, const std::function<void()>& draw, ImVec2 at) {
    ui.set_mouse(at, true);
    ui.frame(draw);
    ui.set_mouse(at, false);
    ui.frame(draw);
}

}  // namespace app_test
