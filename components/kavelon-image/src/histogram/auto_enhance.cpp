/*
 * Derives a recipe from the statistics of a frame. The 5% and 95% luma points set the black and
 * white points, and the mean saturation decides on a small vibrance lift. A frame without pixels
 * gives the default recipe.
 */
#include <cmath>

#include "edit/pixel_math.hpp"
#include "histogram/frame_stats.hpp"
#include "kavelon_image/enhance.hpp"

namespace kavelon_image::enhance {
namespace {

// i / 255 for the first bin whose cumulative count exceeds rank; 1 when none does.
float percentile(const std::array<std::uint64_t, 256>& bins, double rank) {
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        cumulative += bins[i];
        if (static_cast<double>(cumulative) > rank) return static_cast<float>(i) / 255.0f;
    }
    return 1.0f;
}

}  // namespace

kavelon_domain::EditRecipe auto_enhance(const Rgba8Image& image) {
    kavelon_domain::EditRecipe recipe;
    const histogram::FrameStats stats = histogram::gather(image);
    const std::uint64_t n = stats.hist.pixels;
    if (n == 0) return recipe;

    const double count = static_cast<double>(n);
    // With 100 pixels the rank is 5, and the bin found is that of the sixth darkest pixel.
    const float p_lo = percentile(stats.hist.luma, std::floor(0.05 * count));
    const float p_hi = percentile(stats.hist.luma, std::floor(0.95 * count));

    // Pixels with the same maximum share the denominator of (max - min) / max.
    double saturation_sum = 0.0;
    // Starts at 1 because a pixel with maximum 0 has no saturation and would divide by zero.
    for (std::size_t m = 1; m < 256; ++m)
        saturation_sum += static_cast<double>(stats.spread[m]) / static_cast<double>(m);
    const auto mean = static_cast<float>(saturation_sum / count);

    const float range = p_hi - p_lo;
    // Nearly flat frames and those already spanning more than about 0.9 keep their tones. For p_lo
    // 0.1 and p_hi 0.9, b is 0.1, the black point 0.5 and the white point about 0.56.
    if (range >= 0.06f && 1.0f - range >= 0.1f) {
        const float b = std::min(p_lo, 0.2f);
        recipe.black_point = b / 0.2f;
        const float white = (1.0f - (p_hi - b) / (1.0f - b)) / 0.2f;
        recipe.white_point = std::isnan(white) ? 0.0f : px::clampf(white, -1.0f, 1.0f);
    }
    if (mean >= 0.03f && mean < 0.25f) recipe.vibrance = 0.15f;
    return recipe.normalized();
}

}  // namespace kavelon_image::enhance
