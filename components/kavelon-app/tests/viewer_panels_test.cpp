/*
 * Pins down the arithmetic behind the histogram and capture-data panels, with no UI involved. The
 * panel functions return a rectangle, or nothing when the area is too small. The placement worked
 * out from the histogram is passed on to the capture-data panel, so the two have to agree on edges
 * and gaps. The remaining tests cover how bins map to columns and heights, and how a brightness
 * distribution is rated.
 */
#include <gtest/gtest.h>

#include <array>

#include "kavelon_app/viewer/panel_geometry.hpp"

namespace {

using namespace kavelon_app::histogram;
using kavelon_app::viewer::Rect;

TEST(HistogramPanel, FitsOrIsLeftOut) {
    EXPECT_FALSE(histogram_panel({{0, 0}, {135, 400}}));  // narrower than 16 + 120
    EXPECT_TRUE(histogram_panel({{0, 0}, {136, 76}}));    // 16 + 120 by 16 + 60 fits exactly
    EXPECT_FALSE(histogram_panel({{0, 0}, {136, 75}}));
    // The area ends at 1100 across and 850 down. Taking off the 8 gives 1092 and 842, and the size
    // of 260 by 130 then puts the other corner at 832 and 712.
    const auto wide = histogram_panel({{100, 50}, {1100, 850}});
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, (Rect{{832, 712}, {1092, 842}}));  // 260 × 130, 8 in from the corner
    EXPECT_FLOAT_EQ(panel_width(500), 160.0f);
}

TEST(HistogramPanel, CaptureDataSitsRightAboveTheHistogram) {
    const Rect area{{0, 0}, {1000, 800}};
    const ExifPlacement above = exif_placement(area, true);
    // The placement is handed to exif_panel as it is. The histogram's top lies at 800 - 8 - 130 =
    // 662, so the capture data ends at 654 and, being 72 high, starts at 582.
    EXPECT_TRUE(above.above_histogram);
    const auto histogram = histogram_panel(area);
    const auto exif = exif_panel(area, 60.0f, above.above_histogram, above.bottom);
    ASSERT_TRUE(histogram && exif);
    EXPECT_FLOAT_EQ(histogram->min.y - exif->max.y, 8.0f);
    EXPECT_FLOAT_EQ(exif->height(), 72.0f);  // text + 12
    EXPECT_EQ(exif->max.x, histogram->max.x);
    EXPECT_EQ(exif->width(), histogram->width());

    // A histogram that is switched off and one that does not fit give the same default placement,
    // so the capture data moves down to the corner in both cases.
    EXPECT_EQ(exif_placement(area, false), ExifPlacement{});
    EXPECT_EQ(exif_placement({{0, 0}, {135, 800}}, true), ExifPlacement{});  // histogram does not fit
    EXPECT_FLOAT_EQ(exif_panel(area, 60.0f, false, 0.0f)->max.y, 792.0f);
}

TEST(HistogramPanel, CaptureDataTallerThanTheRoomIsNotDrawn) {
    const Rect area{{0, 100}, {1000, 300}};
    // The bottom lies at 300 - 8 = 292 and the panel is 180 + 12 = 192 high, which puts its top
    // exactly on the area's edge. One more unit of text would push it out.
    EXPECT_TRUE(exif_panel(area, 180.0f, false, 0.0f));   // top at exactly 100
    EXPECT_FALSE(exif_panel(area, 181.0f, false, 0.0f));
    // Even if the panel ended right at 200, its height of 112 would put the top at 88, above the
    // area's start at 100.
    EXPECT_FALSE(exif_panel(area, 100.0f, true, 200.0f));  // above the histogram: less room
}

TEST(HistogramPanel, ColumnsReachTheLastBinAndLevelsTakeTheRoot) {
    EXPECT_EQ(column_bin(0, 260), 0u);
    // 259 × 255 / 260 is 254.02 and is cut to 254, so the last column alone does not reach bin
    // 255.
    EXPECT_EQ(column_bin(259, 260), 254u);
    EXPECT_EQ(column_bin(260, 260), 255u);  // the curves' closing point
    EXPECT_EQ(column_bin(1, 1), 255u);
    // The root of 25 / 100 is 0.5, which lifts small counts into view. Counts above the maximum
    // stop at 1.
    EXPECT_FLOAT_EQ(level(25, 100), 0.5f);
    EXPECT_FLOAT_EQ(level(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(level(400, 100), 1.0f);
}

// Bins that are not listed stay zero, and a bin listed twice keeps its last count. The index is
// not checked, so it must be below 256.
std::array<std::uint64_t, 256> luma_with(std::initializer_list<std::pair<std::size_t, std::uint64_t>> bins) {
    std::array<std::uint64_t, 256> luma{};
    for (const auto& [bin, count] : bins) luma[bin] = count;
    return luma;
}

// Two measures are combined, the share of clipped pixels and the mean brightness, and either can
// spoil the rating alone. The mean is the bin divided by 255, so 215 gives 0.84. Clipping covers
// more than the outermost bins: 254 and 1 count as well. A share of 0.1 % is tolerated, 0.5 %
// warns and 3 % is a problem.
TEST(HistogramPanel, ExposureRating) {
    struct Case {
        std::array<std::uint64_t, 256> luma;
        Exposure expected;
    };
    const Case cases[] = {
        {luma_with({}), Exposure::Good},                           // nothing counted
        {luma_with({{128, 1000}}), Exposure::Good},                 // mean 0.5
        {luma_with({{128, 970}, {255, 30}}), Exposure::Problem},    // 3 % clipped bright, mean still fine
        {luma_with({{128, 995}, {254, 5}}), Exposure::Warning},     // 0.5 % clipped
        {luma_with({{0, 30}, {128, 970}}), Exposure::Problem},      // 3 % clipped dark
        {luma_with({{230, 1000}}), Exposure::Problem},              // mean 0.90
        {luma_with({{215, 1000}}), Exposure::Warning},              // mean 0.84
        {luma_with({{40, 1000}}), Exposure::Warning},               // mean 0.16
        {luma_with({{20, 1000}}), Exposure::Problem},               // mean 0.08
        {luma_with({{128, 9990}, {1, 10}}), Exposure::Good},        // 0.1 % clipped
    };
    for (const Case& c : cases) EXPECT_EQ(exposure_rating(c.luma), c.expected);
}

}  // namespace
