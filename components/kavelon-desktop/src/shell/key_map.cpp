/*
 * Translates GLFW key codes and modifier bits into the UI's own key values. Modifier keys are
 * dropped first, then contiguous runs are mapped by distance, and the rest go through a table of
 * named keys.
 */
#include "shell/key_map.hpp"

#include <GLFW/glfw3.h>

namespace kavelon_desktop {

using kavelon_ui::Key;

namespace {

// Relies on Key listing its letters, digits and function keys consecutively, in the same order as
// GLFW; reordering that enum would silently shift the results.
Key offset(Key first, int steps) { return static_cast<Key>(static_cast<int>(first) + steps); }

// Keypad keys share the value of their main-keyboard twin, so a shortcut need not tell the two
// apart.
std::optional<Key> named(int k) {
    switch (k) {
        case GLFW_KEY_DOWN: return Key::ArrowDown;
        case GLFW_KEY_LEFT: return Key::ArrowLeft;
        case GLFW_KEY_RIGHT: return Key::ArrowRight;
        case GLFW_KEY_UP: return Key::ArrowUp;
        case GLFW_KEY_ESCAPE: return Key::Escape;
        case GLFW_KEY_TAB: return Key::Tab;
        case GLFW_KEY_BACKSPACE: return Key::Backspace;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return Key::Enter;
        case GLFW_KEY_SPACE: return Key::Space;
        case GLFW_KEY_INSERT: return Key::Insert;
        case GLFW_KEY_DELETE: return Key::Delete;
        case GLFW_KEY_HOME: return Key::Home;
        case GLFW_KEY_END: return Key::End;
        case GLFW_KEY_PAGE_UP: return Key::PageUp;
        case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
        case GLFW_KEY_COMMA: return Key::Comma;
        case GLFW_KEY_BACKSLASH: return Key::Backslash;
        case GLFW_KEY_SLASH:
        case GLFW_KEY_KP_DIVIDE: return Key::Slash;
        case GLFW_KEY_LEFT_BRACKET: return Key::OpenBracket;
        case GLFW_KEY_RIGHT_BRACKET: return Key::CloseBracket;
        case GLFW_KEY_GRAVE_ACCENT: return Key::Backtick;
        case GLFW_KEY_MINUS:
        case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
        case GLFW_KEY_PERIOD:
        case GLFW_KEY_KP_DECIMAL: return Key::Period;
        case GLFW_KEY_KP_ADD: return Key::Plus;
        case GLFW_KEY_EQUAL:
        case GLFW_KEY_KP_EQUAL: return Key::Equals;
        case GLFW_KEY_SEMICOLON: return Key::Semicolon;
        case GLFW_KEY_APOSTROPHE: return Key::Quote;
        default: return std::nullopt;
    }
}

}  // namespace

// An empty result means a modifier pressed by itself, whose state travels through
// modifiers_from_glfw. A key without a mapping gives Key::Unlisted instead, so it still counts as
// a key press.
std::optional<Key> key_from_glfw(int k) {
    switch (k) {
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
        case GLFW_KEY_LEFT_SHIFT:
        case GLFW_KEY_RIGHT_SHIFT:
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER: return std::nullopt;
        default: break;
    }
    // GLFW_KEY_C is 2 past GLFW_KEY_A and so becomes the value 2 past Key::A. Keypad digits land
    // on the same values as the top row, and F13 falls through to Unlisted.
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return offset(Key::A, k - GLFW_KEY_A);
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return offset(Key::Num0, k - GLFW_KEY_0);
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return offset(Key::Num0, k - GLFW_KEY_KP_0);
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12) return offset(Key::F1, k - GLFW_KEY_F1);
    return named(k).value_or(Key::Unlisted);
}

kavelon_ui::Modifiers modifiers_from_glfw(int mods) {
    const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    // Control fills both the first and the last field, while the Super bit is not read.
    return {ctrl, (mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_ALT) != 0, ctrl};
}

}  // namespace kavelon_desktop
