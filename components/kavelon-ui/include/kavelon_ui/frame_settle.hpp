#pragma once
// Whether the toolkit needs more frames to show what a frame began. A
// window that appears is held hidden for a frame while it is measured; one
// that fits its contents takes its size from the contents of the frame
// before, and one kept on the screen moves a frame after it grew. A shell
// that draws only when asked would leave such a window cut or misplaced
// until the next input event. UI thread only.

#include <imgui.h>

#include <unordered_map>

namespace kavelon_ui {

// Frames drawn in a row for the toolkit alone, at the most: a window that
// changes in every frame by itself must not keep the shell drawing.
inline constexpr int MAX_SETTLE_FRAMES = 8;

class FrameSettle {
public:
    // Call once after every rendered frame. `only_settling`: nothing but
    // the previous answer asked for this frame. True when the next frame
    // would show something else without any input: a window is still
    // hidden while it is measured, or changed its place, its size or the
    // size of its contents in this frame.
    [[nodiscard]] bool after_frame(bool only_settling);

private:
    struct Shape {
        ImVec2 pos;
        ImVec2 size;
        unsigned frame = 0;  // when it was last seen
    };
    [[nodiscard]] bool changed();

    std::unordered_map<ImGuiID, Shape> last_;  // updated in place: no allocation per frame
    unsigned frame_ = 0;
    int run_ = 0;
};

}  // namespace kavelon_ui
