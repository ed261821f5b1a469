#include "kavelon_ui/scroll_smoother.hpp"

#include <algorithm>
#include <cmath>

namespace kavelon_ui {

namespace {

// The pending movement decays with this time constant: a notch is mostly
// through in a tenth of a second.
constexpr double TIME_CONSTANT = 0.05;
// A remainder below half a point is handed out at once.
constexpr float SNAP_POINTS = 0.5f;

float share(float& pending, double fraction) {
    float part = static_cast<float>(pending * fraction);
    if (std::fabs(pending - part) < SNAP_POINTS) part = pending;
    pending -= part;
    return part;
}

}  // namespace

void ScrollSmoother::add(Point points, double now) {
    // A movement starting from rest is timed from its event, not from a
    // frame drawn long before, and hands out one frame's share at once.
    if (!pending()) last_take_ = now - 1.0 / 60.0;
    pending_.x += points.x;
    pending_.y += points.y;
    last_event_ = now;
}

Point ScrollSmoother::take(double now) {
    const double dt = std::max(now - last_take_, 0.0);
    last_take_ = now;
    const double fraction = 1.0 - std::exp(-dt / TIME_CONSTANT);
    return {share(pending_.x, fraction), share(pending_.y, fraction)};
}

bool ScrollSmoother::in_progress(double now) const {
    return pending() || now - last_event_ < SCROLL_IDLE_SECONDS;
}

double ScrollSmoother::seconds_until_idle(double now) const {
    if (pending()) return 0.0;
    return std::max(last_event_ + SCROLL_IDLE_SECONDS - now, 0.0);
}

}  // namespace kavelon_ui
