#pragma once
// The window library's key codes as the keys bindings know. GLFW names its
// keys after the US layout's physical positions, so chords stay on the same
// keys whatever layout is active.

#include <optional>

#include "kavelon_ui/input.hpp"

namespace kavelon_desktop {

// None for the modifier keys themselves, which make no press in the record;
// Key::Unlisted for any other key outside the list.
std::optional<kavelon_ui::Key> key_from_glfw(int glfw_key);

// Ctrl, Shift and Alt of a GLFW modifier mask; Ctrl is also the command
// modifier on this platform.
kavelon_ui::Modifiers modifiers_from_glfw(int glfw_mods);

}  // namespace kavelon_desktop
