#pragma once
// Spreads wheel movement over a few frames, so that what follows the wheel
// moves steadily instead of jumping a notch at a time. Everything received
// is handed out: the shares of the frames add up to the events. Times are
// in seconds of one clock. UI thread only.

#include "kavelon_ui/input.hpp"

namespace kavelon_ui {

class ScrollSmoother {
public:
    void add(Point points, double now);
    // This frame's share of what is still pending.
    [[nodiscard]] Point take(double now);
    // Movement still pending, or the last event less than the idle time ago.
    [[nodiscard]] bool in_progress(double now) const;
    [[nodiscard]] bool pending() const { return pending_.x != 0.0f || pending_.y != 0.0f; }
    // Seconds until `in_progress` turns false when no event comes; 0 once
    // idle or while movement is pending.
    [[nodiscard]] double seconds_until_idle(double now) const;

private:
    Point pending_;
    double last_event_ = -1.0e300;
    double last_take_ = 0.0;
};

}  // namespace kavelon_ui
