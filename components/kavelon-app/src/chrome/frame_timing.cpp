/*
 * Smooths frame measurements and turns them into a label and a hover text. record takes a frame's
 * start and work time: the distance between starts feeds the interval behind the frame rate, while
 * the work time feeds the average and the peak. A long pause marks the timing idle instead of
 * entering the interval, and frame_timing_text then leaves the rate out.
 */
#include "kavelon_app/chrome/frame_timing.hpp"

#include <chrono>
#include <cmath>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key FRAME{185};
constexpr i18n::Key FRAME_AND_RATE{186};
constexpr i18n::Key AVERAGE_AND_PEAK{187};
}  // namespace keys

constexpr float IDLE_GAP_MS = 500.0f;
constexpr float SMOOTHING = 0.1f;
constexpr float PEAK_DECAY = 0.95f;

// Whole seconds plus the nanoseconds, in single precision, as milliseconds;
// 0 for a clock that went backwards.
float milliseconds(MonotonicClock::duration d) {
    if (d.count() < 0) return 0.0f;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - seconds);
    return (static_cast<float>(seconds.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000.0f;
}

i18n::Arg one_decimal(float ms) { return i18n::Arg::decimal(static_cast<double>(ms), 1); }

}  // namespace

void FrameTiming::record(MonotonicClock::time_point start, MonotonicClock::duration work_time) {
    if (last_start) {
        const float gap = milliseconds(start - *last_start);
        // Exactly 500 ms still counts as a frame. A longer gap leaves the interval as it was, so
        // the average resumes after the pause.
        if (gap > IDLE_GAP_MS) {
            idle = true;
        } else {
            idle = false;
            // The first gap is taken whole; later ones move the average by a tenth of the
            // difference, so 16 ms and a 26 ms gap give 17 ms.
            interval = interval <= 0.0f ? gap : interval + SMOOTHING * (gap - interval);
        }
    }
    last_start = start;
    const float value = milliseconds(work_time);
    if (frames == 0) {
        work = value;
        peak = value;
    } else {
        work += SMOOTHING * (value - work);
        // The peak fades by 5% a frame: 100 ms falls to 95, and a 97 ms frame then lifts it to 97.
        const float decayed = peak * PEAK_DECAY;
        peak = std::isnan(value) || decayed >= value ? decayed : value;
    }
    ++frames;
}

std::optional<FrameTimingText> frame_timing_text(const FrameTiming& timing) {
    if (timing.frames == 0) return std::nullopt;
    FrameTimingText text;
    // A vanishing interval gives no rate rather than an infinite one.
    const float rate = timing.interval > 0.0f ? 1000.0f / timing.interval : 0.0f;
    if (rate > 0.0f && std::isfinite(rate) && !timing.idle) {
        const auto fps = static_cast<std::int64_t>(std::lround(rate));
        text.label = i18n::tr_format(keys::FRAME_AND_RATE,
                                     {{"arg0", one_decimal(timing.work)}, {"arg1", i18n::Arg::integer(fps)}});
    } else {
        text.label = i18n::tr_format(keys::FRAME, {{"arg0", one_decimal(timing.work)}});
    }
    text.hover = i18n::tr_format(keys::AVERAGE_AND_PEAK, {{"arg0", one_decimal(timing.work)}, {"arg1", one_decimal(timing.peak)}});
    return text;
}

}  // namespace kavelon_app
