#pragma once
// Where the histogram and capture-data panels go in the bottom-right
// corner of an area, the histogram's columns and the exposure rating.
// Free of the toolkit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kavelon_app/viewer/geometry.hpp"

namespace kavelon_app::histogram {

using viewer::Rect;
using viewer::Vec2;

inline constexpr float PANEL_MARGIN = 8.0f;
inline constexpr float TEXT_PADDING = 6.0f;

// clamp(0.32 × area width, 120, 260): the width both panels share.
[[nodiscard]] float panel_width(float area_width);

// W × W/2, 8 points in from the right and bottom edges; none when the area
// is narrower than 16 + W or lower than 16 + W/2.
[[nodiscard]] std::optional<Rect> histogram_panel(const Rect& area);

// The capture-data panel for a laid-out text of that height: its bottom at
// `bottom` − 8 when above the histogram, else 8 above the area's bottom;
// none when its top would leave the area (it is never clipped or moved).
[[nodiscard]] std::optional<Rect> exif_panel(const Rect& area, float text_height, bool above_histogram, float bottom);

// How the viewer places the capture data: right above the histogram when
// that is shown and fits.
struct ExifPlacement {
    bool above_histogram = false;
    float bottom = 0.0f;
    friend constexpr bool operator==(const ExifPlacement&, const ExifPlacement&) = default;
};
[[nodiscard]] ExifPlacement exif_placement(const Rect& area, bool histogram_shown);

// The histogram bin drawn in column m of n: ⌊m × 255 / n⌋, at most 255.
[[nodiscard]] std::size_t column_bin(std::size_t m, std::size_t n);
// The height fraction of a count: min(1, √(count / scale)).
[[nodiscard]] float level(std::uint64_t count, std::uint64_t scale);

enum class Exposure : std::uint8_t { Good, Warning, Problem };

// From the luma histogram: clipping in the two darkest or brightest bins
// and the mean brightness. An empty histogram is good.
[[nodiscard]] Exposure exposure_rating(const std::array<std::uint64_t, 256>& luma);

}  // namespace kavelon_app::histogram
