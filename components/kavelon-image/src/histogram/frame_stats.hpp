#pragma once
// One pass over a frame gathering the histograms and, for the mean HSV
// saturation, the sum of (max - min) per channel maximum. Integer counters
// keep the result independent of how the pass is split over threads.

#include "kavelon_image/histogram.hpp"

namespace kavelon_image::histogram {

struct FrameStats {
    Histograms hist;
    // spread[m]: sum of (max - min) over the pixels whose max(R, G, B) is m.
    std::array<std::uint64_t, 256> spread{};
};

FrameStats gather(const Rgba8Image& image);

}  // namespace kavelon_image::histogram
