#pragma once
// The status bar's frame-time label, from the figures of the frame timing.

#include <cstdint>
#include <optional>
#include <string>

namespace kavelon_app {

// What the status bar reads of the frame timing, in milliseconds.
struct FrameFigures {
    std::uint64_t frames = 0;       // frames recorded so far
    double average_ms = 0.0;        // time spent drawing a frame
    double peak_ms = 0.0;
    double average_interval_ms = 0.0;  // from the start of one frame to the next
    bool last_was_gap = false;      // the window idled before the last frame
};

struct FrameTimeText {
    std::string label;
    std::string hover;
};

// None until a frame has been recorded. The rate is left out after an idle
// gap, whose interval says nothing about drawing speed.
[[nodiscard]] std::optional<FrameTimeText> frame_time_text(const FrameFigures& figures);

}  // namespace kavelon_app
