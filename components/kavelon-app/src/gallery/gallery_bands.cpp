/*
 * Splits the visible photos into horizontal bands, either headers or rows of cells, and does the
 * scroll arithmetic on them. gallery_bands builds the bands by grouping runs of neighbours,
 * band_offsets turns their heights into tops, and bands_in_viewport and page_measure search those
 * tops. The tops must therefore stay in rising order and match the bands by index. Bands hold
 * positions in the visible list, not item indices.
 */
#include "kavelon_app/gallery/gallery_bands.hpp"

#include <algorithm>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_app::gallery_bands {

namespace {

using kavelon_gallery::GalleryItem;
using kavelon_settings::OrientationFilter;

struct Layout {
    std::vector<GalleryBand>& bands;
    std::size_t columns;
    float row_height;
    float header_height;

    // Emits an optional header and then the rows: 10 photos in 4 columns give rows of 4, 4 and 2.
    // CellRow as the header kind means no header. The columns must be at least 1, or the loop
    // would not advance.
    void group(BandKind header, std::int64_t day, std::size_t first, std::size_t count) {
        if (header != BandKind::CellRow) bands.push_back({header, day, first, count, header_height});
        // Stepping by the row's own length: `at + columns` wraps for the
        // widest layouts.
        for (std::size_t at = first, end = first + count; at < end;) {
            const std::size_t length = std::min(columns, end - at);
            bands.push_back({BandKind::CellRow, 0, at, length, row_height});
            at += length;
        }
    }
};

// Maximal runs of equal keys, each laid out as one group.
template <class KeyOf, class HeaderOf>
void runs(Layout& layout, std::size_t n, KeyOf key_of, HeaderOf header_of) {
    std::size_t start = 0;
    while (start < n) {
        const auto key = key_of(start);
        std::size_t end = start + 1;
        while (end < n && key_of(end) == key) ++end;
        // Two separate runs with the same key get two headers, as only neighbours are compared.
        const auto [kind, day] = header_of(key);
        layout.group(kind, day, start, end - start);
        start = end;
    }
}

// The capture day of each visible position, asked for in rising order. An
// ascending order is looked up in the gallery's day groups, which saves
// reading every item (the bands are rebuilt every frame); any other order
// reads the items.
class DayOf {
public:
    DayOf(std::span<const std::size_t> visible, std::span<const GalleryItem> items,
          std::span<const kavelon_domain::DayGroup> groups)
        : visible_(visible), items_(items), groups_(usable(visible, items, groups) ? groups : decltype(groups){}) {}

    std::int64_t operator()(std::size_t pos) {
        const std::size_t index = visible_[pos];
        if (groups_.empty()) return items_[index].taken_at.timestamp.unix_day();
        while (group_ + 1 < groups_.size() && groups_[group_].indices.back() < index) ++group_;
        // The group index only moves forward, which is why positions must be asked for in rising
        // order. With groups ending at indices 2 and 7, index 4 passes the first group and takes
        // the day of the second.
        return groups_[group_].day;
    }

private:
    static bool usable(std::span<const std::size_t> visible, std::span<const GalleryItem> items,
                       std::span<const kavelon_domain::DayGroup> groups) {
        std::size_t covered = 0;
        for (const auto& g : groups) covered += g.indices.size();
        // Groups that do not add up to the item count may be out of step with the items, and then
        // each item is read instead. The empty test comes first because back() needs an element.
        return covered == items.size() && std::ranges::is_sorted(visible) &&
               (visible.empty() || visible.back() < items.size());
    }

    std::span<const std::size_t> visible_;
    std::span<const GalleryItem> items_;
    std::span<const kavelon_domain::DayGroup> groups_;
    std::size_t group_ = 0;
};

}  // namespace

// Square photos and those without known dimensions count as wide.
bool is_tall(const GalleryItem& item) {
    return item.dimensions && item.dimensions->first < item.dimensions->second;
}

std::vector<GalleryBand> gallery_bands(std::span<const std::size_t> visible, std::span<const GalleryItem> items,
                                       std::size_t columns, float row_height, float header_height,
                                       bool group_by_day, OrientationFilter orientation,
                                       std::span<const kavelon_domain::DayGroup> day_groups) {
    std::vector<GalleryBand> bands;
    // Only an estimate to avoid regrowth: a day can add a header and one partly filled row.
    bands.reserve(visible.size() / std::max<std::size_t>(columns, 1) + 2 * day_groups.size() + 4);
    Layout layout{bands, std::max<std::size_t>(columns, 1), row_height, header_height};
    const auto item = [&](std::size_t pos) -> const GalleryItem& { return items[visible[pos]]; };
    // An orientation filter takes precedence, so day headers do not appear together with it.
    if (orientation != OrientationFilter::None) {
        runs(layout, visible.size(), [&](std::size_t p) { return is_tall(item(p)); },
             [](bool tall) { return std::pair{tall ? BandKind::Tall : BandKind::Wide, std::int64_t{0}}; });
    } else if (group_by_day) {
        runs(layout, visible.size(), DayOf(visible, items, day_groups),
             [](std::int64_t day) { return std::pair{BandKind::Day, day}; });
    } else if (!visible.empty()) {
        layout.group(BandKind::CellRow, 0, 0, visible.size());
    }
    return bands;
}

// Heights 20, 100 and 100 with spacing 4 give tops 0, 24 and 128 and a total of 228; the spacing
// after the last band is taken off again.
BandOffsets band_offsets(std::span<const GalleryBand> bands, float spacing) {
    BandOffsets out;
    out.tops.reserve(bands.size());
    float top = 0.0f;
    for (const GalleryBand& band : bands) {
        out.tops.push_back(top);
        top += band.height + spacing;
    }
    out.total = bands.empty() ? 0.0f : std::max(0.0f, top - spacing);
    return out;
}

// The range is half open and starts one band before the first top at or below the viewport's top,
// as that band may reach into view. With tops 0, 24 and 128, a viewport from 30 to 120 gives 1 to
// 2, just the middle band.
BandRange bands_in_viewport(std::span<const float> tops, float top, float bottom) {
    const auto above_top = std::lower_bound(tops.begin(), tops.end(), top) - tops.begin();
    const auto above_bottom = std::lower_bound(tops.begin(), tops.end(), bottom) - tops.begin();
    const std::size_t first = above_top > 0 ? static_cast<std::size_t>(above_top - 1) : 0;
    const auto end = static_cast<std::size_t>(above_bottom);
    return {std::min(first, end), end};
}

// Finds how many cells are wholly in view and where a page down or up should scroll. Four rows 100
// high at tops 0, 104, 208 and 312 in a viewport of 250 from 0: two rows fit, the third ends at
// 308, so down is 208. From 208, up is 204 - 250, raised to 0.
PageMeasure page_measure(std::span<const GalleryBand> bands, std::span<const float> tops, float top,
                         float height) {
    // Offsets are sums of floats; a band this close to an edge is inside.
    constexpr float SLACK = 0.01f;
    PageMeasure out;
    const std::size_t n = std::min(bands.size(), tops.size());
    if (n == 0) return out;
    const float bottom = top + height;
    const auto end_of = [&](std::size_t i) { return tops[i] + bands[i].height; };
    const auto first_inside = static_cast<std::size_t>(
        std::lower_bound(tops.begin(), tops.begin() + static_cast<std::ptrdiff_t>(n), top - SLACK) -
        tops.begin());
    std::size_t cut = first_inside;
    for (; cut < n && end_of(cut) <= bottom + SLACK; ++cut) {
        if (bands[cut].kind == BandKind::CellRow) out.whole_cells += bands[cut].count;
    }
    if (cut == n) {
        // Lies past the largest useful offset; clamp_scroll brings such a value back to the end.
        out.down = end_of(n - 1);
    } else {
        const bool header_above =
            cut > 0 && bands[cut - 1].kind != BandKind::CellRow && tops[cut - 1] > top + SLACK;
        // A header whose row was cut moves to the next page with it, unless the header is already
        // at the top, where going to it would not move the page.
        out.down = tops[header_above ? cut - 1 : cut];
        // A band taller than the viewport at its top: on to the next one.
        if (out.down <= top + SLACK) out.down = cut + 1 < n ? tops[cut + 1] : end_of(cut);
    }
    if (first_inside > 0) {
        const std::size_t above = first_inside - 1;
        // Puts the bottom of the band above at the bottom of the viewport. If that would not move
        // up, the band is too tall to fit and its top is used.
        out.up = end_of(above) - height;
        if (out.up >= top - SLACK) out.up = tops[above];
        out.up = std::max(out.up, 0.0f);
    }
    return out;
}

float clamp_scroll(float offset, float total, float viewport) {
    // The limit is kept at 0 or more because std::clamp needs ordered bounds; content shorter than
    // the viewport stays at 0.
    const float largest = std::max(0.0f, total - viewport);
    return std::clamp(offset, 0.0f, largest);
}

std::string band_title(BandKind kind, std::int64_t day) {
    switch (kind) {
        case BandKind::Day:
            return kavelon_settings::labels::format_day(day);
        case BandKind::Tall:
            return std::string(i18n::tr(i18n::keys::tall_portrait));
        case BandKind::Wide:
            return std::string(i18n::tr(i18n::keys::wide_landscape));
        case BandKind::CellRow:
            break;
    }
    return {};
}

}  // namespace kavelon_app::gallery_bands
