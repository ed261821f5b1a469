#include "kavelon_ui/wheel.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kavelon_ui::wheel {

namespace {

// The unapplied travel lives in the window's per-id storage as the bits of
// a double (a pointer-sized slot; absent reads as 0). It is kept in points,
// not in steps, so that 120 and then 30 points make exactly three steps.
static_assert(sizeof(void*) == sizeof(double));

ImGuiID travel_id(ImGuiID widget) { return ImHashStr("wheel_travel", 0, widget); }

double load_travel(ImGuiID widget) {
    return std::bit_cast<double>(reinterpret_cast<std::uintptr_t>(ImGui::GetStateStorage()->GetVoidPtr(travel_id(widget))));
}

void store_travel(ImGuiID widget, double travel) {
    ImGui::GetStateStorage()->SetVoidPtr(travel_id(widget),
                                         reinterpret_cast<void*>(std::bit_cast<std::uintptr_t>(travel)));
}

// Takes this frame's vertical movement from the record; the toolkit stops
// scrolling the window under a hovered or active item that uses the wheel.
double take_scroll(UiContext& ui) {
    FrameInput& input = ui.mutable_input();
    const double dy = input.smooth_scroll.y;
    input.smooth_scroll.y = 0.0f;
    return dy;
}

void forget_travel(ImGuiID widget) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (storage->GetVoidPtr(travel_id(widget)) != nullptr) storage->SetVoidPtr(travel_id(widget), nullptr);
}

template <class T>
bool step_integer(UiContext& ui, const WheelItem& item, T& field, T min, T max) {
    if (!item.hovered && !item.dragged) {
        forget_travel(item.id);
        return false;
    }
    ImGui::SetItemUsingMouseWheel();
    if (ui.input().smooth_scroll.y == 0.0f) return false;
    const double travel = load_travel(item.id) + take_scroll(ui);
    const double whole = std::trunc(travel / POINTS_PER_STEP);
    store_travel(item.id, travel - whole * POINTS_PER_STEP);
    if (whole == 0.0) return false;
    const double target = std::clamp(static_cast<double>(field) + whole, static_cast<double>(min),
                                     static_cast<double>(max));
    const double limited = std::clamp(target, 0.0, static_cast<double>(std::numeric_limits<T>::max()));
    const T next = static_cast<T>(limited);
    if (next == field) return false;
    field = next;
    ui.repainter()->request_repaint();
    return true;
}

}  // namespace

WheelItem WheelItem::last() {
    return {ImGui::GetItemID(), ImGui::IsItemHovered(), ImGui::IsItemActive()};
}

bool wheel_step(UiContext& ui, const WheelItem& item, std::uint8_t& field, std::uint8_t min, std::uint8_t max) {
    return step_integer(ui, item, field, min, max);
}

bool wheel_step(UiContext& ui, const WheelItem& item, std::uint32_t& field, std::uint32_t min, std::uint32_t max) {
    return step_integer(ui, item, field, min, max);
}

bool adjust(UiContext& ui, ImGuiID id, bool active, float& field, float min, float max) {
    if (!active) {
        forget_travel(id);
        return false;
    }
    ImGui::SetItemUsingMouseWheel();
    if (ui.input().smooth_scroll.y == 0.0f) return false;
    double step = take_scroll(ui) / POINTS_PER_STEP;
    if (ui.input().held.shift) step *= 0.1;
    const double range = static_cast<double>(max) - static_cast<double>(min);
    const auto next = static_cast<float>(std::clamp(static_cast<double>(field) + range / 100.0 * step,
                                                    static_cast<double>(min), static_cast<double>(max)));
    if (next == field) return false;
    field = next;
    ui.repainter()->request_repaint();
    return true;
}

}  // namespace kavelon_ui::wheel
