/*
 * Groups scroll frames into bursts and prints one summary line to stderr for each. A burst ends
 * when a sample arrives after a gap longer than `PAUSE`, or when the tracker is closed. `worst_`
 * also marks whether a burst is open: it is empty between bursts.
 */
#include <cstdio>

#include <fmt/format.h>

#include "kavelon_app/chrome/frame_timing.hpp"

namespace kavelon_app {

namespace {

double ms(MonotonicClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

void ScrollTracker::record(const ScrollSample& sample, MonotonicClock::time_point now) {
    if (last_ && now - *last_ > PAUSE) finish();
    if (!worst_) {
        // Bands and requests start at 0 because the shared lines below add this sample's counts.
        // Frames of 4, 10 and 7 ms give 3 frames, a total of 21, an average of 7.00 and a worst of
        // 10.00.
        burst_ = ScrollBurst{1, 0, 0, sample.elapsed};
        worst_ = MonotonicClock::duration::zero();
    } else {
        ++burst_.frames;
        burst_.total += sample.elapsed;
    }
    if (sample.elapsed > *worst_) worst_ = sample.elapsed;
    burst_.bands += sample.bands;
    burst_.requested += sample.requested;
    last_ = now;
}

void ScrollTracker::close() {
    finish();
    last_.reset();
}

// Does nothing without an open burst, so closing twice prints one summary.
void ScrollTracker::finish() {
    if (!worst_) return;
    scroll_profile::log_summary(burst_, *worst_);
    worst_.reset();
}

namespace scroll_profile {

std::string summary_line(const ScrollBurst& burst, MonotonicClock::duration worst) {
    const double average = burst.frames > 0 ? ms(burst.total) / static_cast<double>(burst.frames) : 0.0;
    return fmt::format("[Kavelon scroll] phase=summary frames={} avg_ms={:.2f} worst_ms={:.2f} bands={} requested={}\n",
                       burst.frames, average, ms(worst), burst.bands, burst.requested);
}

std::string frame_line(const ScrollSample& sample) {
    return fmt::format("[Kavelon scroll] phase=frame bands={} requested={} elapsed_ms={:.2f}\n", sample.bands,
                       sample.requested, ms(sample.elapsed));
}

void log_summary(const ScrollBurst& burst, MonotonicClock::duration worst) {
    std::fputs(summary_line(burst, worst).c_str(), stderr);
}

void log_frame(const ScrollSample& sample) { std::fputs(frame_line(sample).c_str(), stderr); }

}  // namespace scroll_profile

}  // namespace kavelon_app
