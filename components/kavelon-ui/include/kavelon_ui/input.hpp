#pragma once
// What the user typed during one frame, in the order it happened. The
// toolkit's own key state only says what is held down; bindings need every
// press with its exact modifiers, and a paste as one event.

#include <string>
#include <vector>

namespace kavelon_ui {

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyPress {
    int key = 0;  // GLFW key code: ASCII for letters (upper case) and digits
    Modifiers mods;
    bool repeat = false;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

struct FrameInput {
    std::vector<KeyPress> key_presses;
    std::vector<std::string> pastes;  // clipboard text of each paste

    void clear() {
        key_presses.clear();
        pastes.clear();
    }
};

}  // namespace kavelon_ui
