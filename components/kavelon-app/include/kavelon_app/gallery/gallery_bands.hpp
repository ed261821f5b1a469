#pragma once
// The gallery laid out as one vertical list of bands: group headers and
// rows of cells. Built afresh every frame from the visible order; only the
// bands that meet the viewport are drawn, found by binary search over the
// band offsets. Pure functions; the drawing lives in virtual_bands.hpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kavelon_gallery/gallery.hpp"
#include "kavelon_settings/gallery_ui.hpp"

namespace kavelon_app {

enum class BandKind : std::uint8_t { Day, Tall, Wide, CellRow };

struct GalleryBand {
    BandKind kind = BandKind::CellRow;
    std::int64_t day = 0;    // UTC day number; Day headers only
    std::size_t first = 0;   // position in the visible order
    std::size_t count = 0;   // frames of the whole group (header) or of the row
    float height = 0.0f;     // points

    friend bool operator==(const GalleryBand&, const GalleryBand&) = default;
};

struct BandOffsets {
    std::vector<float> tops;  // one per band, ascending
    float total = 0.0f;       // content height, never below 0
};

// Bands first .. end - 1 meet the viewport.
struct BandRange {
    std::size_t first = 0;
    std::size_t end = 0;
    friend bool operator==(const BandRange&, const BandRange&) = default;
};

// What a page key does from one viewport: the offsets it scrolls to and
// the frames shown whole there.
struct PageMeasure {
    float down = 0.0f;
    float up = 0.0f;
    std::size_t whole_cells = 0;
    friend bool operator==(const PageMeasure&, const PageMeasure&) = default;
};

namespace gallery_bands {

// `visible` indexes `items`. The orientation mode groups into tall and wide
// runs and wins over grouping by day; with neither there are no headers.
// `columns` below 1 counts as 1. The gallery's day groups, when given and
// covering the items, spare reading each item's day.
[[nodiscard]] std::vector<GalleryBand> gallery_bands(
    std::span<const std::size_t> visible, std::span<const kavelon_gallery::GalleryItem> items,
    std::size_t columns, float row_height, float header_height, bool group_by_day,
    kavelon_settings::OrientationFilter orientation, std::span<const kavelon_domain::DayGroup> day_groups = {});

// Each band's top with `spacing` between bands, and the content height.
[[nodiscard]] BandOffsets band_offsets(std::span<const GalleryBand> bands, float spacing);

// The bands whose tops lie above `bottom`, starting with the last one whose
// top lies above `top` (or the first band); empty for no bands.
[[nodiscard]] BandRange bands_in_viewport(std::span<const float> tops, float top, float bottom);

// From the viewport [top, top + height): down brings the first band not
// shown whole to the top (its header along with it), up brings the last
// band starting above the top to the bottom; so every frame is shown whole
// on some page. The offsets are not yet limited to the scrollable range.
[[nodiscard]] PageMeasure page_measure(std::span<const GalleryBand> bands, std::span<const float> tops,
                                       float top, float height);

// The offset limited to [0, total - viewport]; 0 when the content fits.
[[nodiscard]] float clamp_scroll(float offset, float total, float viewport);

// "Tall (portrait)", "Wide (landscape)" or the day's date, in the current
// language; rows have no title.
[[nodiscard]] std::string band_title(BandKind kind, std::int64_t day);

// A frame is tall when its size is known and narrower than high.
[[nodiscard]] bool is_tall(const kavelon_gallery::GalleryItem& item);

}  // namespace gallery_bands

}  // namespace kavelon_app
