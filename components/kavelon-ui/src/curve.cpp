/*
 * Runs the tone curve editor as one invisible button: the mouse gestures on it are read first,
 * applied to the curve, and the square is painted last, so an edit shows in the frame that made
 * it. What must outlast a frame sits in the window's state storage: a drag flag for each widget
 * and the dragged point for each widget and channel. Gestures are read from the toolkit's last
 * item, so no other item may come between the button and reading them.
 */
#include "kavelon_ui/curve.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "curve_square.hpp"

namespace kavelon_ui::curve {

namespace {

// The drag memory holds the dragged point's index plus one, so that the
// storage's 0 for an absent entry means no point is dragged.
ImGuiID drag_memory_id(ImGuiID widget, CurveChannel channel) {
    const std::string_view name = channel_name(channel);
    // The first hash seeds the second, so two widgets, or two channels of one widget, don't share
    // a dragged point.
    return ImHashStr(name.data(), name.size(), ImHashStr("curve_point", 0, widget));
}

std::optional<std::size_t> load_drag(ImGuiID key) {
    const int stored = ImGui::GetStateStorage()->GetInt(key, 0);
    if (stored <= 0) return std::nullopt;
    return static_cast<std::size_t>(stored - 1);
}

void store_drag(ImGuiID key, std::optional<std::size_t> index) {
    ImGui::GetStateStorage()->SetInt(key, index ? static_cast<int>(*index) + 1 : 0);
}

// Takes hold of the point within PICK_RADIUS of the pointer, or else inserts one there and holds
// that. When the curve accepts no new point, nothing is stored and the rest of the drag moves
// nothing.
void start_drag(const Square& square, ImGuiID memory, ToneCurve& curve, ImVec2 pointer) {
    if (const auto near = square.nearest(curve, pointer, PICK_RADIUS)) {
        store_drag(memory, near);
        return;
    }
    const kavelon_domain::CurvePoint at = square.to_curve(pointer);
    const std::optional<std::size_t> inserted = curve.add_point(at.x, at.y);
    store_drag(memory, inserted);
}

struct Gestures {
    bool drag_start = false;
    bool dragging = false;
    bool drag_end = false;
    bool double_click = false;
    bool secondary_click = false;
};

Gestures read_gestures(ImGuiID widget, bool pressed) {
    // The button reacts to both mouse buttons, so being active is not enough: a press that began
    // with the right button must not drag.
    const bool primary_held = ImGui::IsItemActive() && GImGui->ActiveIdMouseButton == ImGuiMouseButton_Left &&
                              ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const bool dragging = primary_held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    // The toolkit says when the pointer is past its drag threshold, not when
    // that first happened; a flag under the widget's id marks a drag in
    // progress so that its start and end are seen once, whichever channel
    // is shown.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImHashStr("curve_drag", 0, widget);
    const bool begun = storage->GetBool(key, false);
    if (begun != dragging) storage->SetBool(key, dragging);
    Gestures g;
    g.drag_start = dragging && !begun;
    g.dragging = dragging;
    g.drag_end = begun && !dragging;
    g.double_click = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // A press is reported for either button; the right button's release in the same frame tells
    // which one it was.
    g.secondary_click = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    return g;
}

bool interact(const Square& square, ImGuiID widget, CurveChannel channel, ToneCurve& curve, bool pressed) {
    const Gestures g = read_gestures(widget, pressed);
    const ImGuiID memory = drag_memory_id(widget, channel);
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    const bool has_pointer = ImGui::IsMousePosValid();
    bool changed = false;
    // The result of an insertion is not needed here: the drag branch below runs in the same frame,
    // moves the new point and reports the change.
    if (has_pointer && g.drag_start) start_drag(square, memory, curve, pointer);
    if (has_pointer && g.dragging) {
        if (const auto index = load_drag(memory)) {
            const kavelon_domain::CurvePoint at = square.to_curve(pointer);
            curve.move_point(*index, at.x, at.y);
            // Set in every frame of a drag that holds a point, even while the pointer rests.
            changed = true;
        }
    }
    // Needs no valid pointer, so a drag that ends with the mouse position unknown still lets go of
    // its point.
    if (g.drag_end) store_drag(memory, std::nullopt);
    if (has_pointer && g.double_click) {
        const kavelon_domain::CurvePoint at = square.to_curve(pointer);
        changed |= curve.add_point(at.x, at.y).has_value();
    }
    if (has_pointer && g.secondary_click) {
        if (const auto near = square.nearest(curve, pointer, PICK_RADIUS)) changed |= curve.remove_point(*near);
    }
    return changed;
}

}  // namespace

std::string_view channel_name(CurveChannel channel) {
    static constexpr std::array<std::string_view, 4> NAMES{"rgb", "red", "green", "blue"};
    // A value past the last name gives "blue". The names also feed the drag memory's key, so they
    // must stay distinct.
    return NAMES[std::min<std::size_t>(static_cast<std::size_t>(channel), NAMES.size() - 1)];
}

bool curve_editor(std::string_view id, CurveChannel channel, ToneCurve& curve) {
    // At least one point wide: the button must not have a zero size, and the mapping to curve
    // coordinates divides by the side.
    const float side = std::max(1.0f, std::min(ImGui::GetContentRegionAvail().x, MAX_SIDE));
    const Square square{ImGui::GetCursorScreenPos(), side};
    const std::string label(id);
    const bool pressed = ImGui::InvisibleButton(
        label.c_str(), ImVec2(side, side), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const ImGuiID widget = ImGui::GetItemID();
    const bool changed = interact(square, widget, channel, curve, pressed);
    paint(*ImGui::GetWindowDrawList(), square, channel, curve);
    return changed;
}

}  // namespace kavelon_ui::curve
