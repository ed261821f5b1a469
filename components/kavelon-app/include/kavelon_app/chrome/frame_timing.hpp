#pragma once
// Two measures of what the interface itself costs: smoothed frame times for
// the status bar, and the bursts of a gallery scroll, summed up on standard
// error while previews are profiled. UI thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kavelon_app {

using MonotonicClock = std::chrono::steady_clock;

struct FrameTiming {
    std::optional<MonotonicClock::time_point> last_start;
    std::uint64_t frames = 0;
    float work = 0.0f;      // ms, smoothed
    float peak = 0.0f;      // ms, decays by 5 % a frame
    float interval = 0.0f;  // ms between frame starts, smoothed; 0 until known
    bool idle = false;      // the last gap was longer than half a second

    // Last in every frame: its start and how long its work took.
    void record(MonotonicClock::time_point start, MonotonicClock::duration work_time);
};

// What the status bar shows of the figures; none before the first frame.
struct FrameTimingText {
    std::string label;
    std::string hover;
};
[[nodiscard]] std::optional<FrameTimingText> frame_timing_text(const FrameTiming& timing);

// One frame of the gallery grid.
struct ScrollSample {
    std::uint64_t bands = 0;      // bands laid out
    std::uint64_t requested = 0;  // thumbnails asked for
    MonotonicClock::duration elapsed{};
};

// The figures of one burst of scroll frames.
struct ScrollBurst {
    std::uint64_t frames = 0;
    std::uint64_t bands = 0;
    std::uint64_t requested = 0;
    MonotonicClock::duration total{};
};

class ScrollTracker {
public:
    // Frames less than this apart belong to one burst.
    static constexpr std::chrono::milliseconds PAUSE{300};

    void record(const ScrollSample& sample) { record(sample, MonotonicClock::now()); }
    void record(const ScrollSample& sample, MonotonicClock::time_point now);
    // A frame without the grid: the open burst is summed up and the next
    // sample opens a new one.
    void close();

    [[nodiscard]] const ScrollBurst& burst() const { return burst_; }
    [[nodiscard]] bool open() const { return worst_.has_value(); }

private:
    void finish();

    ScrollBurst burst_;
    std::optional<MonotonicClock::duration> worst_;
    std::optional<MonotonicClock::time_point> last_;
};

namespace scroll_profile {
// "[Kavelon scroll] phase=summary …" on standard error.
void log_summary(const ScrollBurst& burst, MonotonicClock::duration worst);
// The gallery's line for one frame.
void log_frame(const ScrollSample& sample);
// The lines as they are written, for the callers above.
[[nodiscard]] std::string summary_line(const ScrollBurst& burst, MonotonicClock::duration worst);
[[nodiscard]] std::string frame_line(const ScrollSample& sample);
}  // namespace scroll_profile

}  // namespace kavelon_app
