/*
 * Places the histogram and capture-data panels in the viewer's lower right corner and turns
 * luminance counts into bar heights and an exposure rating. Both panels share panel_width, so
 * their edges line up. A panel that does not fit yields nullopt, and exif_placement tells
 * exif_panel whether to sit above the histogram.
 */
#include "kavelon_app/viewer/panel_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace kavelon_app::histogram {

// An area 500 wide gives 160; below 375 the width stays at 120.
float panel_width(float area_width) { return std::clamp(0.32f * area_width, 120.0f, 260.0f); }

std::optional<Rect> histogram_panel(const Rect& area) {
    const float w = panel_width(area.width());
    const float h = w * 0.5f;
    if (area.width() < 2.0f * PANEL_MARGIN + w || area.height() < 2.0f * PANEL_MARGIN + h) return std::nullopt;
    const Vec2 max{area.max.x - PANEL_MARGIN, area.max.y - PANEL_MARGIN};
    return Rect{{max.x - w, max.y - h}, max};
}

std::optional<Rect> exif_panel(const Rect& area, float text_height, bool above_histogram, float bottom) {
    const float w = panel_width(area.width());
    const float panel_bottom = (above_histogram ? bottom : area.max.y) - PANEL_MARGIN;
    const float top = panel_bottom - (text_height + 2.0f * TEXT_PADDING);
    if (top < area.min.y) return std::nullopt;
    const float right = area.max.x - PANEL_MARGIN;
    return Rect{{right - w, top}, {right, panel_bottom}};
}

ExifPlacement exif_placement(const Rect& area, bool histogram_shown) {
    const float w = panel_width(area.width());
    // This must stay the same test as in histogram_panel, or the capture data would stack above a
    // histogram that is not drawn.
    if (histogram_shown && area.width() >= 2.0f * PANEL_MARGIN + w && area.height() >= 2.0f * PANEL_MARGIN + w * 0.5f) {
        return {true, area.max.y - PANEL_MARGIN - w * 0.5f};
    }
    return {};
}

// Column 128 of 256 gives 32640 / 256, so bin 127. n must not be zero.
std::size_t column_bin(std::size_t m, std::size_t n) { return std::min<std::size_t>(m * 255 / n, 255); }

// The square root lifts small counts: 1 against a scale of 100 gives 0.1, not 0.01.
float level(std::uint64_t count, std::uint64_t scale) {
    return std::min(1.0f, static_cast<float>(std::sqrt(static_cast<double>(count) / static_cast<double>(scale))));
}

Exposure exposure_rating(const std::array<std::uint64_t, 256>& luma) {
    double total = 0.0;
    double weighted = 0.0;
    for (std::size_t i = 0; i < luma.size(); ++i) {
        total += static_cast<double>(luma[i]);
        weighted += static_cast<double>(i) * static_cast<double>(luma[i]);
    }
    if (total == 0.0) return Exposure::Good;
    const double mean = weighted / (total * 255.0);
    // The worse end counts, not the sum: 1% in the darkest two bins and 1.5% in the brightest two
    // give 0.015, a Warning.
    const double clipped = std::max(static_cast<double>(luma[0] + luma[1]), static_cast<double>(luma[254] + luma[255])) / total;
    if (mean > 0.88 || clipped >= 0.02 || mean < 0.12) return Exposure::Problem;
    if (mean > 0.8 || clipped >= 0.002 || mean < 0.2) return Exposure::Warning;
    return Exposure::Good;
}

}  // namespace kavelon_app::histogram
