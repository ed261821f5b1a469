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

// One whole frame as the test runs it: its time, the drawing and all.
using RunFrame = std::function<void()>;

// Where the pointer goes: the first point from the area's corner, then
// steps; items are at least a step wide and high.
struct Grid {
    ImVec2 first{2.0f, 2.0f};
    ImVec2 step{6.0f, 4.0f};
};

// Rows top to bottom (or bottom to top) until the item is hovered.
inline std::optional<ImVec2> locate_in_frames(kavelon_ui::HeadlessUi& ui, const RunFrame& run, ImRect area, ImGuiID id,
                                              bool from_bottom = false, Grid grid = {}) {
    for (float dy = grid.first.y; dy < area.GetHeight(); dy += grid.step.y) {
        const float y = from_bottom ? area.Max.y - dy : area.Min.y + dy;
        for (float x = area.Min.x + grid.first.x; x < area.Max.x; x += grid.step.x) {
            ui.set_mouse(ImVec2(x, y), false);
            run();
            if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
    }
    return std::nullopt;
}

// Press and release over `at`, one frame each.
inline void click_in_frames(kavelon_ui::HeadlessUi& ui, const RunFrame& run, ImVec2 at) {
    ui.set_mouse(at, true);
    run();
    ui.set_mouse(at, false);
    run();
}

// The same with frames that only draw `draw`.
inline std::optional<ImVec2> locate(kavelon_ui::HeadlessUi& ui, const std::function<void()>& draw, ImRect area,
                                    ImGuiID id, bool from_bottom = false) {
    return locate_in_frames(ui, [&] { ui.frame(draw); }, area, id, from_bottom);
}

inline void click(kavelon_ui::HeadlessUi& ui, const std::function<void()>& draw, ImVec2 at) {
    click_in_frames(ui, [&] { ui.frame(draw); }, at);
}

}  // namespace app_test
