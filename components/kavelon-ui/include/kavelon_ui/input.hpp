#pragma once
// What the user did during one frame, in the order it happened, and what is
// held at its start. The toolkit's own state only says what is held down;
// bindings need every press with its exact modifiers, a paste as one event
// and the wheel in points. The shell fills it from the window's callbacks;
// tests script it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_settings/key_input.hpp"
#include "kavelon_settings/keys.hpp"

namespace kavelon_ui {

using kavelon_settings::Key;
using kavelon_settings::KeyInput;
using kavelon_settings::KeyPress;
using kavelon_settings::Modifiers;

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

// The unit a wheel event is counted in.
enum class ScrollUnit : std::uint8_t { Point, Line, Page };

// One wheel event as the device reported it; positive y when the wheel
// turns away from the user.
struct WheelEvent {
    ScrollUnit unit = ScrollUnit::Line;
    Point delta;
    Modifiers mods;  // held when it came
    friend constexpr bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

struct ButtonEvent {
    PointerButton button = PointerButton::Primary;
    bool down = true;
    Point pos;
    Modifiers mods;
    friend constexpr bool operator==(const ButtonEvent&, const ButtonEvent&) = default;
};

// A wheel movement counts as in progress until this long after its last
// event, and while its smoothed remainder is still being handed out.
inline constexpr double SCROLL_IDLE_SECONDS = 0.15;
// One notch of a wheel counted in lines, in points.
inline constexpr float POINTS_PER_LINE = 50.0f;

struct FrameInput {
    // Events of this frame; emptied after each frame.
    std::vector<KeyPress> key_presses;  // presses and auto-repeats; modifier keys alone make none
    std::vector<std::string> pastes;    // clipboard text of each Ctrl+V or Shift+Insert outside a text field
    std::vector<WheelEvent> wheel;
    std::vector<ButtonEvent> buttons;
    Point smooth_scroll;             // this frame's share of the wheel movement, in points
    bool text_field_active = false;  // a text field has the keyboard focus this frame

    // State at the start of the frame; kept from frame to frame.
    Modifiers held;
    bool scrolling = false;        // a wheel movement is in progress
    std::optional<Point> pointer;  // none while the pointer is outside the window
    std::array<bool, 3> buttons_down{};

    [[nodiscard]] KeyInput keys() const { return {key_presses, held}; }
    [[nodiscard]] bool button_down(PointerButton b) const { return buttons_down[static_cast<std::size_t>(b)]; }

    // Drops this frame's events; the held state stays.
    void clear() {
        key_presses.clear();
        pastes.clear();
        wheel.clear();
        buttons.clear();
        smooth_scroll = {};
        text_field_active = false;
    }
};

}  // namespace kavelon_ui
