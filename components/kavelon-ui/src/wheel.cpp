#include "kavelon_ui/wheel.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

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

void forget(ImGuiID key) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (storage->GetVoidPtr(key) != nullptr) storage->SetVoidPtr(key, nullptr);
}

// Moments on the input clock and frame numbers, kept like the travel; one
// is added so that 0 is not taken for an absent value.
std::optional<double> load_time(ImGuiID key) {
    void* slot = ImGui::GetStateStorage()->GetVoidPtr(key);
    if (slot == nullptr) return std::nullopt;
    return std::bit_cast<double>(reinterpret_cast<std::uintptr_t>(slot)) - 1.0;
}

void store_time(ImGuiID key, double at) {
    ImGui::GetStateStorage()->SetVoidPtr(key, reinterpret_cast<void*>(std::bit_cast<std::uintptr_t>(at + 1.0)));
}

ImGuiID hovered_since_id(ImGuiID widget) { return ImHashStr("wheel_hovered_since", 0, widget); }
const ImGuiID LAST_WHEEL_ID = ImHashStr("wheel_last_movement");
const ImGuiID BURST_START_ID = ImHashStr("wheel_burst_start");

double frame_number() { return static_cast<double>(ImGui::GetFrameCount()); }

// Every widget of the window sees every frame's wheel, so the window knows
// in which frame the present burst began, wherever the pointer was.
void note_burst(UiContext& ui) {
    if (ui.input().smooth_scroll.y == 0.0f) return;
    const double now = ui.input_time();
    const std::optional<double> last = load_time(LAST_WHEEL_ID);
    if (last == now && load_time(BURST_START_ID)) return;
    if (!last || now - *last > BURST_PAUSE) store_time(BURST_START_ID, frame_number());
    store_time(LAST_WHEEL_ID, now);
}

void forget_widget(ImGuiID widget) {
    forget(travel_id(widget));
    forget(hovered_since_id(widget));
}

// A widget takes the wheel while dragged, or for a burst that began with the
// pointer already on it; one that the scrolling panel brought under the
// pointer leaves the burst to the panel.
bool takes_wheel(UiContext& ui, ImGuiID widget, bool hovered, bool dragged) {
    note_burst(ui);
    if (!hovered && !dragged) {
        forget_widget(widget);
        return false;
    }
    if (!hovered) {
        forget(hovered_since_id(widget));
    } else if (!load_time(hovered_since_id(widget))) {
        store_time(hovered_since_id(widget), frame_number());
    }
    if (dragged) return true;
    const std::optional<double> burst = load_time(BURST_START_ID);
    const bool quiet = ui.input().smooth_scroll.y == 0.0f;
    // The toolkit has already scrolled the panel in the burst's first frame:
    // a widget first hovered then may have been brought there.
    return quiet || !burst || *load_time(hovered_since_id(widget)) < *burst;
}

template <class T>
bool step_integer(UiContext& ui, const WheelItem& item, T& field, T min, T max) {
    if (!takes_wheel(ui, item.id, item.hovered, item.dragged)) return false;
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
    const bool dragged = active && ImGui::GetActiveID() == id;
    if (!takes_wheel(ui, id, active && !dragged, dragged)) return false;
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
