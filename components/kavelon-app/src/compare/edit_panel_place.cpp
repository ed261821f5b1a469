// Where the edit panel goes: a side panel the user can widen, or the top
// of the view.

#include <algorithm>

#include <imgui.h>

#include "kavelon_app/compare/layout.hpp"
#include "kavelon_app/compare/panel.hpp"
#include "kavelon_app/compare/view.hpp"

namespace kavelon_app::compare {

using kavelon_edit::Comparison;

namespace {

constexpr float GRIP = 6.0f;

// Measures from the current cursor, so the answer shrinks as items are drawn. Negative room counts
// as zero.
Rect remaining() {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    return {{at.x, at.y}, {at.x + std::max(room.x, 0.0f), at.y + std::max(room.y, 0.0f)}};
}

// The side panel's width lives in the toolkit's storage under the panel's
// id, as a resizable panel's does.
float& panel_width(const char* id) {
    // The id is hashed in the current window, so this has to run before BeginChild switches
    // windows. The first call for an id stores the default width.
    return *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID(id), SIDE_PANEL_WIDTH);
}

Rect side_panel(Comparison& view, kavelon_ui::UiContext& ctx, bool right) {
    const char* id = right ? "compare_edit_panel" : "compare_edit_panel_left";
    const Rect room = remaining();
    float& width = panel_width(id);
    // The upper bound never falls below the minimum, which std::clamp requires. In a very narrow
    // room the panel keeps its minimum width and overflows.
    width = std::clamp(width, SIDE_PANEL_MIN_WIDTH, std::max(SIDE_PANEL_MIN_WIDTH, room.width() - GRIP));
    const float panel_x = right ? room.max.x - width : room.min.x;
    const float grip_x = right ? panel_x - GRIP : panel_x + width;

    ImGui::SetCursorScreenPos(ImVec2(grip_x, room.min.y));
    // ImGui rejects an invisible button of zero size, hence the floor of 1.
    ImGui::InvisibleButton("compare_edit_panel_grip", ImVec2(GRIP, std::max(room.height(), 1.0f)));
    if (ImGui::IsItemActive() || ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // A right-hand panel grows as the mouse moves left, so its delta is negated. Positions were
    // computed above and follow the new width on the next frame.
    if (ImGui::IsItemActive()) width = std::max(SIDE_PANEL_MIN_WIDTH, width + (right ? -1.0f : 1.0f) * ImGui::GetIO().MouseDelta.x);

    ImGui::SetCursorScreenPos(ImVec2(panel_x, room.min.y));
    if (ImGui::BeginChild(id, ImVec2(width, std::max(room.height(), 1.0f)), false)) panel::edit_controls(view, ctx);
    // EndChild is due even when BeginChild returns false.
    ImGui::EndChild();
    if (right) return {room.min, {grip_x - CELL_SPACING, room.max.y}};
    return {{grip_x + GRIP + CELL_SPACING, room.min.y}, room.max};
}

}  // namespace

// Draws the panel where the settings put it and returns the room left for the cells. A hidden
// panel or full screen leaves all of it.
Rect place_edit_panel(Comparison& view, kavelon_ui::UiContext& ctx) {
    using kavelon_settings::EditPanelSide;
    if (!view.panel_shown || view.fullscreen) return remaining();
    switch (view.edit_side) {
        case EditPanelSide::Right: return side_panel(view, ctx, true);
        case EditPanelSide::Left: return side_panel(view, ctx, false);
        case EditPanelSide::Top: break;
    }
    panel::edit_controls(view, ctx);
    ImGui::Separator();
    return remaining();
}

}  // namespace kavelon_app::compare
