#pragma once
// One chord: a key with the Ctrl, Shift and Alt states it needs. A plain
// value; its stored text is the key name, a colon and the modifier letters.

#include <optional>
#include <string>
#include <string_view>

#include "kavelon_settings/keys.hpp"

namespace kavelon_settings {

struct Binding {
    bool ctrl = false;  // Ctrl or the platform command modifier
    bool shift = false;
    bool alt = false;
    Key key = Key::ArrowDown;

    // "Ctrl+Shift+Alt+" as set, in that order, then the key's label.
    [[nodiscard]] static std::string label(Binding binding);
    // "E:cs" for Ctrl+Shift+E, "Space:" without modifiers; a key without a
    // name is written as "?" and cannot be read back.
    [[nodiscard]] static std::string encode(Binding binding);
    // The text up to the first colon must be a key name exactly; after it
    // the letters c, s and a set the modifiers wherever they stand and any
    // other character is ignored. Nothing is trimmed.
    [[nodiscard]] static std::optional<Binding> decode(std::string_view text);

    friend constexpr bool operator==(const Binding&, const Binding&) = default;
};

constexpr Binding chord(Key key) { return Binding{false, false, false, key}; }
constexpr Binding ctrl(Key key) { return Binding{true, false, false, key}; }
constexpr Binding shift(Key key) { return Binding{false, true, false, key}; }
constexpr Binding ctrl_shift(Key key) { return Binding{true, true, false, key}; }

}  // namespace kavelon_settings
