/*
 * Formats averaged frame figures as a short label and a longer hover text, or gives nothing before
 * the first frame. The label gains a frame rate only when the average interval yields a finite
 * positive one and last_was_gap is not set.
 */
#include "kavelon_app/chrome/frame_time_text.hpp"

#include <cmath>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

i18n::Arg millis(double ms) { return i18n::Arg::decimal(ms, 1); }

}  // namespace

std::optional<FrameTimeText> frame_time_text(const FrameFigures& figures) {
    if (figures.frames == 0) return std::nullopt;
    FrameTimeText text;
    const double interval = figures.average_interval_ms;
    // An interval of 16 ms gives 62.5, which llround turns into 63 fps.
    const double rate = interval > 0.0 ? 1000.0 / interval : 0.0;
    if (rate > 0.0 && std::isfinite(rate) && !figures.last_was_gap) {
        text.label = i18n::tr_format(keys::frame_arg0_ms_arg1_fps,
                                     {{"arg0", millis(figures.average_ms)},
                                      {"arg1", i18n::Arg::integer(static_cast<std::int64_t>(std::llround(rate)))}});
    } else {
        text.label = i18n::tr_format(keys::frame_arg0_ms, {{"arg0", millis(figures.average_ms)}});
    }
    text.hover = i18n::tr_format(keys::average_frame_arg0_ms_peak_arg1_ms,
                                 {{"arg0", millis(figures.average_ms)}, {"arg1", millis(figures.peak_ms)}});
    return text;
}

}  // namespace kavelon_app
