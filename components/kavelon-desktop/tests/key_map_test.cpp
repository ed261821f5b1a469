/*
 * Checks how GLFW key codes and modifier bits become the key and modifier values that bindings
 * use. Both functions under test take plain integers, so neither test opens a window.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "shell/key_map.hpp"

namespace kavelon_desktop {
namespace {

using kavelon_ui::Key;

// Two kinds of answer are kept apart: F13 or an unknown key gives Key::Unlisted, while a modifier
// key by itself gives nullopt. GLFW_KEY_MINUS and GLFW_KEY_KP_SUBTRACT share Key::Minus, but the
// equals key and the keypad plus stay different.
TEST(KeyMap, WindowKeysBecomeBindingKeys) {
    const struct {
        int glfw;
        std::optional<Key> key;
    } cases[] = {
        {GLFW_KEY_A, Key::A},
        {GLFW_KEY_Z, Key::Z},
        {GLFW_KEY_0, Key::Num0},
        {GLFW_KEY_9, Key::Num9},
        {GLFW_KEY_KP_7, Key::Num7},
        {GLFW_KEY_F1, Key::F1},
        {GLFW_KEY_F12, Key::F12},
        {GLFW_KEY_F13, Key::Unlisted},
        {GLFW_KEY_PRINT_SCREEN, Key::Unlisted},
        {GLFW_KEY_UNKNOWN, Key::Unlisted},
        {GLFW_KEY_LEFT, Key::ArrowLeft},
        {GLFW_KEY_DOWN, Key::ArrowDown},
        {GLFW_KEY_ESCAPE, Key::Escape},
        {GLFW_KEY_KP_ENTER, Key::Enter},
        {GLFW_KEY_PAGE_DOWN, Key::PageDown},
        {GLFW_KEY_LEFT_BRACKET, Key::OpenBracket},
        {GLFW_KEY_RIGHT_BRACKET, Key::CloseBracket},
        {GLFW_KEY_GRAVE_ACCENT, Key::Backtick},
        {GLFW_KEY_MINUS, Key::Minus},
        {GLFW_KEY_KP_SUBTRACT, Key::Minus},
        {GLFW_KEY_KP_ADD, Key::Plus},
        {GLFW_KEY_EQUAL, Key::Equals},
        {GLFW_KEY_APOSTROPHE, Key::Quote},
        {GLFW_KEY_SEMICOLON, Key::Semicolon},
        {GLFW_KEY_BACKSLASH, Key::Backslash},
        {GLFW_KEY_LEFT_CONTROL, std::nullopt},
        {GLFW_KEY_RIGHT_SHIFT, std::nullopt},
        {GLFW_KEY_LEFT_ALT, std::nullopt},
        {GLFW_KEY_RIGHT_SUPER, std::nullopt},
    };
    // The streamed GLFW code tells which row failed, and the loop goes on to the rest.
    for (const auto& c : cases) EXPECT_EQ(key_from_glfw(c.glfw), c.key) << c.glfw;
}

TEST(KeyMap, CtrlIsAlsoTheCommandModifier) {
    // Two bits in, three flags out: Ctrl sets its own flag and the command one.
    EXPECT_EQ(modifiers_from_glfw(GLFW_MOD_CONTROL | GLFW_MOD_ALT), (kavelon_ui::Modifiers{true, false, true, true}));
    // Super adds nothing here, so Shift's flag is the only one set.
    EXPECT_EQ(modifiers_from_glfw(GLFW_MOD_SHIFT | GLFW_MOD_SUPER), (kavelon_ui::Modifiers{false, true, false, false}));
    EXPECT_EQ(modifiers_from_glfw(0), kavelon_ui::Modifiers{});
}

}  // namespace
}  // namespace kavelon_desktop
