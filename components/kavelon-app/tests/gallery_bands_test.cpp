/*
 * Checks the arithmetic that lays the gallery out as a vertical list of bands, which are group
 * headers and rows of cells. Visible frames are first cut into bands, the bands then get top
 * offsets, and those offsets decide how far a page moves, which bands a viewport touches and where
 * scrolling stops. Most tests are tables with worked numbers for one of these steps, while the
 * page walk runs them together over a larger gallery. Band positions count places in the visible
 * order, not indices into the items.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kavelon_app/gallery/gallery_bands.hpp"
#include "kavelon_app/gallery/grid_view.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

using kavelon_app::BandKind;
using kavelon_app::BandRange;
using kavelon_app::GalleryBand;
using kavelon_gallery::GalleryItem;
using kavelon_settings::OrientationFilter;
namespace bands = kavelon_app::gallery_bands;

// A frame without a size stands for unknown dimensions, which the orientation cases treat as wide.
GalleryItem item(std::int64_t seconds, std::optional<std::pair<std::uint32_t, std::uint32_t>> size = {}) {
    GalleryItem i;
    i.taken_at.timestamp = kavelon_domain::Timestamp(seconds);
    i.dimensions = size;
    return i;
}

// The visible order 0 to n-1, in which a frame's position equals its item index.
std::vector<std::size_t> all(std::size_t n) {
    std::vector<std::size_t> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// The heights here and in header() match the 100 and 30 passed to gallery_bands below, so that
// expected bands compare equal to the computed ones.
GalleryBand row(std::size_t first, std::size_t count) { return {BandKind::CellRow, 0, first, count, 100.0f}; }
GalleryBand header(BandKind kind, std::size_t first, std::size_t count, std::int64_t day = 0) {
    return {kind, day, first, count, 30.0f};
}

// visible holds indices into items, while first in the expected bands is a position within
// visible. With visible {2, 0}, position 0 is item 2.
struct BandCase {
    const char* name;
    std::vector<GalleryItem> items;
    std::vector<std::size_t> visible;
    std::size_t columns;
    bool by_day;
    OrientationFilter orientation;
    std::vector<GalleryBand> expected;
};

TEST(GalleryBands, GroupsAndRowsCoverEveryVisibleFrameOnce) {
    // Seconds in a day. Days must be rounded down: plain integer division turns -1 / 86400 into 0
    // and would merge the second before the epoch with day 0.
    constexpr std::int64_t DAY = 86'400;
    const GalleryItem wide = item(0, std::pair{400u, 300u});
    const GalleryItem tall = item(0, std::pair{300u, 400u});
    const GalleryItem square = item(0, std::pair{300u, 300u});
    const GalleryItem unknown = item(0);
    const BandCase cases[] = {
        {"empty", {}, {}, 3, true, OrientationFilter::None, {}},
        {"no grouping", std::vector<GalleryItem>(5, item(0)), all(5), 2, false, OrientationFilter::None,
         {row(0, 2), row(2, 2), row(4, 1)}},
        {"zero columns count as one", std::vector<GalleryItem>(2, item(0)), all(2), 0, false,
         OrientationFilter::None, {row(0, 1), row(1, 1)}},
        {"midnight splits days", {item(DAY - 1), item(DAY), item(DAY + 5)}, all(3), 4, true,
         OrientationFilter::None,
         {header(BandKind::Day, 0, 1, 0), row(0, 1), header(BandKind::Day, 1, 2, 1), row(1, 2)}},
        {"a second before the epoch is day -1", {item(-1), item(0)}, all(2), 4, true, OrientationFilter::None,
         {header(BandKind::Day, 0, 1, -1), row(0, 1), header(BandKind::Day, 1, 1, 0), row(1, 1)}},
        {"a day in two runs gets two headers", {item(0), item(DAY), item(10)}, all(3), 4, true,
         OrientationFilter::None,
         {header(BandKind::Day, 0, 1, 0), row(0, 1), header(BandKind::Day, 1, 1, 1), row(1, 1),
          header(BandKind::Day, 2, 1, 0), row(2, 1)}},
        {"rows restart at each group", {item(0), item(1), item(2), item(DAY)}, all(4), 2, true,
         OrientationFilter::None,
         {header(BandKind::Day, 0, 3, 0), row(0, 2), row(2, 1), header(BandKind::Day, 3, 1, 1), row(3, 1)}},
        {"square and unknown sizes are wide", {tall, square, unknown}, all(3), 4, false,
         OrientationFilter::Portrait,
         {header(BandKind::Tall, 0, 1), row(0, 1), header(BandKind::Wide, 1, 2), row(1, 2)}},
        {"the first group follows the first frame", {wide, tall}, all(2), 4, false,
         OrientationFilter::Landscape,
         {header(BandKind::Wide, 0, 1), row(0, 1), header(BandKind::Tall, 1, 1), row(1, 1)}},
        {"orientation wins over days", {item(0, std::pair{4u, 3u}), item(DAY, std::pair{4u, 3u})}, all(2), 4,
         true, OrientationFilter::Portrait, {header(BandKind::Wide, 0, 2), row(0, 2)}},
        {"the widest layout keeps one row per group",
         {item(0), item(0), item(DAY), item(DAY), item(2 * DAY)}, all(5), kavelon_app::tile_columns(INFINITY, 8, 180),
         true, OrientationFilter::None,
         {header(BandKind::Day, 0, 2, 0), row(0, 2), header(BandKind::Day, 2, 2, 1), row(2, 2),
          header(BandKind::Day, 4, 1, 2), row(4, 1)}},
        {"positions follow the visible order, not item indices", {tall, wide, wide}, {2, 0}, 4, false,
         OrientationFilter::Landscape,
         {header(BandKind::Wide, 0, 1), row(0, 1), header(BandKind::Tall, 1, 1), row(1, 1)}},
    };
    for (const BandCase& c : cases) {
        // Five frames in two columns give rows starting at 0, 2 and 4, the last with one frame. A
        // new group starts a new row even when the one before has room: three frames of day 0 fill
        // 2 + 1, and the next day begins at position 3.
        EXPECT_EQ(bands::gallery_bands(c.visible, c.items, c.columns, 100.0f, 30.0f, c.by_day, c.orientation),
                  c.expected)
            << c.name;
    }
}

TEST(GalleryBands, TheGallerysDayGroupsGiveTheSameBands) {
    constexpr std::int64_t DAY = 86'400;
    // Day 0 holds items 0 and 1, day 1 item 2, day 2 items 3 and 4, and day 3 item 5.
    const std::vector<GalleryItem> items{item(0), item(5), item(DAY), item(2 * DAY), item(2 * DAY + 1), item(3 * DAY)};
    const auto groups = kavelon_domain::sort::group_by_day(std::span<const GalleryItem>(items));
    // The full order, one with whole frames filtered out, one with single frames of two days, one
    // out of time order, and an empty one. Ready-made groups must give the right day in each of
    // them.
    const std::vector<std::vector<std::size_t>> orders{all(6), {0, 1, 4, 5}, {1, 3}, {5, 0, 2}, {}};
    for (const auto& order : orders) {
        // The reference result, computed without the ready-made groups.
        const auto read = bands::gallery_bands(order, items, 2, 100.0f, 30.0f, true, OrientationFilter::None);
        EXPECT_EQ(bands::gallery_bands(order, items, 2, 100.0f, 30.0f, true, OrientationFilter::None, groups), read)
            << order.size();
    }
    // Groups that do not cover the items are not trusted.
    const std::vector<kavelon_domain::DayGroup> stale{{7, {0, 1, 2}}};
    // The stale group puts items 0 to 2 in day 7 and says nothing of items 3 to 5. The result has
    // to equal the one computed without groups.
    EXPECT_EQ(bands::gallery_bands(all(6), items, 2, 100.0f, 30.0f, true, OrientationFilter::None, stale),
              bands::gallery_bands(all(6), items, 2, 100.0f, 30.0f, true, OrientationFilter::None));
}

TEST(PageMeasure, MovesByWhatWasShownWhole) {
    // Rows 100 high, headers 30, no spacing.
    const std::vector<GalleryBand> rows{row(0, 3), row(3, 3), row(6, 3), row(9, 3), row(12, 2)};
    // With no spacing the tops are 0, 30, 130, 230 and 260, and the content ends at 360.
    const std::vector<GalleryBand> days{header(BandKind::Day, 0, 4), row(0, 3), row(3, 1), header(BandKind::Day, 4, 2),
                                        row(4, 2)};
    // bands is a reference, so the two lists above must outlive the cases.
    struct Row {
        const char* what;
        const std::vector<GalleryBand>& bands;
        float top, height;
        kavelon_app::PageMeasure expected;
    };
    // The expected values are the target for page down, the target for page up and the cells shown
    // whole. At top 320 and height 250 the view spans 320 to 570: only the row 400 to 500 is
    // whole, with 2 cells. Down gives 500, the end of the content, not yet limited to the
    // scrollable range. Up puts the end of the cut row, 400, at the bottom edge: 400 - 250 = 150.
    const Row cases[] = {
        {"from the top, the cut row comes next", rows, 0.0f, 250.0f, {200.0f, 0.0f, 6}},
        {"rows cut at both edges", rows, 150.0f, 250.0f, {400.0f, 0.0f, 6}},
        {"up brings the row cut at the top to the bottom", rows, 320.0f, 250.0f, {500.0f, 150.0f, 2}},
        {"the last page", rows, 250.0f, 250.0f, {500.0f, 50.0f, 5}},
        {"a header cut at the bottom comes next", days, 0.0f, 250.0f, {230.0f, 0.0f, 4}},
        {"a header shown whole goes along with its cut row", days, 0.0f, 270.0f, {230.0f, 0.0f, 4}},
        {"a row taller than the viewport still moves", rows, 100.0f, 50.0f, {200.0f, 50.0f, 0}},
    };
    for (const Row& c : cases) {
        // Zero spacing keeps the tops plain sums of the heights, which the expected numbers rely
        // on.
        const auto offsets = bands::band_offsets(c.bands, 0.0f);
        EXPECT_EQ(bands::page_measure(c.bands, offsets.tops, c.top, c.height), c.expected) << c.what;
    }
}

// A page walk over a gallery at 1280x800 and other sizes, grouped by day
// and not: every frame is shown whole on some page, down and back up, and
// the walk ends on the last page.
TEST(PageMeasure, AWalkShowsEveryFrameWhole) {
    constexpr std::int64_t DAY = 86'400;
    std::vector<GalleryItem> items;
    for (std::int64_t d = 0; d < 60; ++d) {
        // Day d gets (d * 7) % 23 + 1 frames, from 1 to 23, so that last rows of many lengths
        // occur: day 0 has 1 frame and day 3 has 22.
        for (std::int64_t k = 0; k <= (d * 7) % 23; ++k) items.push_back(item(d * DAY + k));
    }
    const auto visible = all(items.size());
    for (const bool by_day : {false, true}) {
        // A row and its spacing take 231 + 4 = 235, so the third height is three such steps
        // exactly. At 250 one row fits whole, but not together with its header, which would need
        // 30 + 4 + 231 = 265.
        for (const float height : {800.0f - 36.0f, 584.0f, 3 * 235.0f, 250.0f}) {
            const auto laid = bands::gallery_bands(visible, items, 6, 231.0f, 30.0f, by_day, OrientationFilter::None);
            const auto offsets = bands::band_offsets(laid, 4.0f);
            for (const bool down : {true, false}) {
                std::vector<bool> seen(items.size(), false);
                // The walk up starts on the last page, which is where clamping the full content
                // height lands.
                float top = down ? 0.0f : bands::clamp_scroll(offsets.total, offsets.total, height);
                // The item count only bounds the loop, so a walk that never settles still ends and
                // fails the checks below.
                for (std::size_t pages = 0; pages < items.size(); ++pages) {
                    std::size_t whole = 0;
                    for (std::size_t i = 0; i < laid.size(); ++i) {
                        // The 0.01 allows for rounding in the summed float offsets; without it a
                        // row lying exactly on an edge could count as cut.
                        const bool inside = offsets.tops[i] >= top - 0.01f &&
                                            offsets.tops[i] + laid[i].height <= top + height + 0.01f;
                        if (!inside || laid[i].kind != BandKind::CellRow) continue;
                        whole += laid[i].count;
                        // Indexing seen by position works because the visible order here is 0 to
                        // n-1.
                        for (std::size_t p = laid[i].first; p < laid[i].first + laid[i].count; ++p) seen[p] = true;
                    }
                    const auto page = bands::page_measure(laid, offsets.tops, top, height);
                    // Counts the whole cells independently from the offsets, so page_measure is
                    // checked at each stop and not only through where it leads.
                    EXPECT_EQ(page.whole_cells, whole);
                    const float next = bands::clamp_scroll(down ? page.down : page.up, offsets.total, height);
                    // No progress in the walking direction means the clamped target has reached
                    // the end. The comparison also stops a step that would go backwards.
                    if (down ? next <= top : next >= top) break;
                    top = next;
                }
                const float end = down ? bands::clamp_scroll(offsets.total, offsets.total, height) : 0.0f;
                EXPECT_FLOAT_EQ(top, end) << "by day " << by_day << ", height " << height << ", down " << down;
                const auto missed = static_cast<std::size_t>(std::ranges::count(seen, false));
                EXPECT_EQ(missed, 0u) << "by day " << by_day << ", height " << height << ", down " << down;
            }
        }
    }
}

// The second top is 30 + 8 = 38 and the third 38 + 100 + 8 = 146; the total 146 + 100 = 246 has no
// spacing after the last band. A row without cells still takes its height.
TEST(BandOffsets, SpacingSitsBetweenBandsOnly) {
    const std::vector<GalleryBand> list{header(BandKind::Day, 0, 3), row(0, 3), row(3, 0)};
    const auto offsets = bands::band_offsets(list, 8.0f);
    EXPECT_EQ(offsets.tops, (std::vector<float>{0.0f, 38.0f, 146.0f}));
    EXPECT_FLOAT_EQ(offsets.total, 246.0f);

    const auto single = bands::band_offsets(std::vector<GalleryBand>{row(0, 1)}, 8.0f);
    EXPECT_FLOAT_EQ(single.total, 100.0f);
    // Without bands the total is 0, not minus one spacing.
    const auto none = bands::band_offsets({}, 8.0f);
    EXPECT_TRUE(none.tops.empty());
    EXPECT_FLOAT_EQ(none.total, 0.0f);
}

// The expected range is half open: {1, 3} means bands 1 and 2.
struct ViewportCase {
    float top;
    float bottom;
    BandRange expected;
};

// The range starts at the last offset strictly below the top, or at 0 if there is none, and ends
// before the first offset at or past the bottom. For 150 to 200.5 that is band 1 up to, but not
// including, band 3. Only offsets are passed, not heights, so the first band may already end above
// the viewport.
TEST(BandsInViewport, TakesTheBandAboveTheTopAndStopsBeforeTheBottom) {
    const std::vector<float> tops{0.0f, 100.0f, 200.0f, 300.0f};
    const ViewportCase cases[] = {
        {0.0f, 150.0f, {0, 2}},     // first band at the very top
        {100.0f, 150.0f, {0, 2}},   // top exactly on an offset keeps the band before it
        {101.0f, 199.0f, {1, 2}},
        {150.0f, 200.0f, {1, 2}},   // bottom exactly on an offset stops before that band
        {150.0f, 200.5f, {1, 3}},
        {350.0f, 600.0f, {3, 4}},   // below every offset: the last band
        {-50.0f, 0.0f, {0, 0}},     // above the content: nothing
    };
    for (const ViewportCase& c : cases) {
        EXPECT_EQ(bands::bands_in_viewport(tops, c.top, c.bottom), c.expected) << c.top << ".." << c.bottom;
    }
    EXPECT_EQ(bands::bands_in_viewport({}, 0.0f, 500.0f), (BandRange{0, 0}));
}

// The upper limit is content minus viewport, 1000 - 300 = 700. For content of 200 it would be
// -100, so the lower limit of 0 has to win.
TEST(ClampScroll, StaysWithinTheScrollableRange) {
    EXPECT_FLOAT_EQ(bands::clamp_scroll(-10.0f, 1000.0f, 300.0f), 0.0f);
    EXPECT_FLOAT_EQ(bands::clamp_scroll(250.0f, 1000.0f, 300.0f), 250.0f);
    EXPECT_FLOAT_EQ(bands::clamp_scroll(5000.0f, 1000.0f, 300.0f), 700.0f);
    EXPECT_FLOAT_EQ(bands::clamp_scroll(40.0f, 200.0f, 300.0f), 0.0f) << "content shorter than the viewport";
}

TEST(BandTitle, NamesTheGroupInTheCurrentLanguage) {
    // band_title takes no language argument and reads the current one, so each half sets its own
    // before comparing.
    i18n::set_current_lang(i18n::Lang::En);
    EXPECT_EQ(bands::band_title(BandKind::Tall, 0), "Tall (portrait)");
    EXPECT_EQ(bands::band_title(BandKind::Wide, 0), "Wide (landscape)");
    // Day 19787 counted from 1 January 1970 is 5 March 2024. English puts the month first and
    // Russian the day, and this date shows the difference.
    EXPECT_EQ(bands::band_title(BandKind::Day, 19'787), "03/05/2024");
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(bands::band_title(BandKind::Tall, 0), "Вертикальные (портрет)");
    EXPECT_EQ(bands::band_title(BandKind::Day, 19'787), "05.03.2024");
}

}  // namespace
