#pragma once
// Changing a number field with the mouse wheel while the pointer is over
// its widget or the widget is dragged. The caller draws its widget first
// and hands its interaction to these in the same frame. The wheel's smooth
// movement of the frame is taken from the input record, so the panel
// around the widget does not scroll as well. UI thread only.

#include <cstdint>

#include <imgui.h>

#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui::wheel {

// Points of wheel movement per step.
inline constexpr double POINTS_PER_STEP = 50.0;
// Wheel movements closer than this, in seconds, are one burst. A widget
// takes a burst only when the pointer was on it as the burst began (or
// while it is dragged), never when scrolling brought it under the pointer.
inline constexpr double BURST_PAUSE = 0.4;

// How the user is interacting with a widget this frame.
struct WheelItem {
    ImGuiID id = 0;
    bool hovered = false;
    bool dragged = false;

    // The item just drawn.
    [[nodiscard]] static WheelItem last();
};

// Integer fields: one step per 50 points; a part step is kept until the
// pointer leaves the widget. Shift does not change the step. Requires
// min <= max. True when the field changed.
bool wheel_step(UiContext& ui, const WheelItem& item, std::uint8_t& field, std::uint8_t min, std::uint8_t max);
bool wheel_step(UiContext& ui, const WheelItem& item, std::uint32_t& field, std::uint32_t min, std::uint32_t max);

// Float fields: one hundredth of the range per 50 points, a thousandth with
// Shift held. `active` is whether the widget is hovered or dragged.
// Requires min <= max, neither not-a-number. True when the field changed.
bool adjust(UiContext& ui, ImGuiID id, bool active, float& field, float min, float max);

}  // namespace kavelon_ui::wheel
