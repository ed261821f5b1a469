#pragma once
// The part of a frame's input that key bindings read: every key press of
// the frame with the modifiers it carried, and the modifiers held now.

#include <span>

#include "kavelon_settings/keys.hpp"

namespace kavelon_settings {

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    // The platform's command modifier; on Linux it is Ctrl itself, so the
    // shell sets it together with `ctrl`.
    bool command = false;

    friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyPress {
    Key key = Key::Unlisted;
    Modifiers mods;  // as the event carried them
    bool repeat = false;

    friend constexpr bool operator==(const KeyPress&, const KeyPress&) = default;
};

// A view over one frame's key presses; borrowed, valid for the frame.
struct KeyInput {
    std::span<const KeyPress> presses;
    Modifiers held;

    // Whether a press (auto-repeat included) of the key came this frame.
    [[nodiscard]] constexpr bool key_pressed(Key key) const {
        for (const KeyPress& press : presses) {
            if (press.key == key) return true;
        }
        return false;
    }
};

}  // namespace kavelon_settings
