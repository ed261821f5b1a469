/*
 * Checks the histogram counts and the edit recipe that auto_enhance derives from a frame. The
 * recipe's black and white points follow from the 5th and 95th luma percentiles, and its vibrance
 * from the mean saturation, so the frames here are built to make those figures easy to work out by
 * hand. The last test also applies the recipe to its frame.
 */
#include <gtest/gtest.h>

#include "frames.hpp"
#include "kavelon_image/enhance.hpp"
#include "kavelon_image/histogram.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::EditRecipe;

// A grey ramp with the given levels, each level on one pixel.
Rgba8Image ramp(int from, int to) {
    Rgba8Image img;
    // Both ends are included: ramp(10, 229) has 220 pixels, which lets percentiles be counted off
    // directly.
    img.width = static_cast<std::uint32_t>(to - from + 1);
    img.height = 1;
    for (int v = from; v <= to; ++v) img.pixels.insert(img.pixels.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    return img;
}

TEST(Histogram, LumaBinsAndTrailingBytes) {
    EXPECT_EQ(histogram::luma_bin(255, 255, 255), 255);
    // Bins are truncated, not rounded: 182.376 and 18.411 drop their fractions in the same way
    // below.
    EXPECT_EQ(histogram::luma_bin(255, 0, 0), 54);  // 54.213
    EXPECT_EQ(histogram::luma_bin(0, 255, 0), 182);  // 182.376
    EXPECT_EQ(histogram::luma_bin(0, 0, 255), 18);  // 18.411
    Rgba8Image img;
    img.width = 2;
    img.height = 1;
    img.pixels = {255, 0, 0, 1, 0, 0, 255, 1, 9, 9};  // and an incomplete pixel
    // Ten bytes hold two whole pixels, and the two bytes left over must reach no bin.
    const histogram::Histograms h = histogram::compute(img);
    EXPECT_EQ(h.pixels, 2u);
    EXPECT_EQ(h.luma[54], 1u);
    EXPECT_EQ(h.luma[18], 1u);
    EXPECT_EQ(h.red[255], 1u);
    EXPECT_EQ(h.red[0], 1u);
    EXPECT_EQ(h.blue[255], 1u);
    EXPECT_EQ(h.green[0], 2u);
}

TEST(AutoEnhance, EmptyAndUniformFramesGetTheDefault) {
    EXPECT_TRUE(enhance::auto_enhance(Rgba8Image{}).is_identity());
    // Both percentiles fall on one level here, so there is no range to spread, and grey has no
    // colour to lift.
    EXPECT_TRUE(enhance::auto_enhance(test::solid(8, 8, {128, 128, 128, 255})).is_identity());
}

TEST(AutoEnhance, FullRangeNeedsNoLevels) {
    Rgba8Image img = test::solid(10, 10, {0, 0, 0, 255});
    // Byte 200 is pixel 50, so half the frame turns white; both percentiles then sit at the ends
    // of the scale.
    for (std::size_t i = 200; i < img.pixels.size(); i += 4) img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = 255;
    EXPECT_TRUE(enhance::auto_enhance(img).is_identity());
}

TEST(AutoEnhance, NarrowRangeIsSpreadAsFarAsTheSlidersReach) {
    // The low percentile lies near 102, and 102 / 255 / 0.2 is about 2, beyond the slider's limit
    // of 1. The white point overshoots in the same way, so both are clamped.
    const EditRecipe r = enhance::auto_enhance(ramp(100, 150));
    EXPECT_EQ(r.black_point, 1.0f);
    EXPECT_EQ(r.white_point, 1.0f);
    EXPECT_EQ(r.vibrance, 0.0f);
    EditRecipe only_levels;
    only_levels.black_point = r.black_point;
    only_levels.white_point = r.white_point;
    EXPECT_EQ(r, only_levels);
}

TEST(AutoEnhance, ModerateRangeGetsExactLevels) {
    // Levels 10 … 229, one pixel each: the 5th percentile is 21, the 95th 219.
    const EditRecipe r = enhance::auto_enhance(ramp(10, 229));
    // This gives a black point of about 0.412 and a white point of about 0.769, both inside the
    // slider's range. The white point is measured on what remains after the black point has moved:
    // 198 / 234 of it is in use.
    const float lo = 21.0f / 255.0f, hi = 219.0f / 255.0f;
    EXPECT_FLOAT_EQ(r.black_point, lo / 0.2f);
    EXPECT_FLOAT_EQ(r.white_point, (1.0f - (hi - lo) / (1.0f - lo)) / 0.2f);
    EXPECT_LT(r.white_point, 1.0f);
}

TEST(AutoEnhance, VibranceOnlyForMutedColour) {
    // Saturation is (200 - 180) / 200. The frame is uniform, so this also shows that vibrance is
    // set even where the levels have no range to work on.
    EXPECT_EQ(enhance::auto_enhance(test::solid(4, 4, {200, 180, 180, 255})).vibrance, 0.15f);  // saturation 0.1
    Rgba8Image primaries = test::from_pixels(3, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
    EXPECT_EQ(enhance::auto_enhance(primaries).vibrance, 0.0f);
    // Black pixels count but add nothing: mean 0.1 / 4 stays below 0.03.
    Rgba8Image dim = test::solid(4, 1, {0, 0, 0, 255});
    // Only one of the four pixels gets a colour; the other three stay black and pull the mean down
    // to 0.025.
    dim.pixels[0] = 200;
    dim.pixels[1] = dim.pixels[2] = 180;
    EXPECT_EQ(enhance::auto_enhance(dim).vibrance, 0.0f);
}

TEST(AutoEnhance, ResultTouchesNoGeometryAndIsParallelSafe) {
    const Rgba8Image img = test::pattern(300, 300, 11);
    const auto [single, parallel] = test::single_and_parallel([&] { return enhance::auto_enhance(img); });
    EXPECT_EQ(single, parallel);
    // Applying the recipe shows that it neither crops nor turns the frame, and that alpha
    // survives.
    const Rgba8Image applied = Rgba8Image::apply(img, single);
    EXPECT_EQ(applied.width, img.width);
    EXPECT_EQ(applied.height, img.height);
    EXPECT_TRUE(test::alpha_equal(applied, img));
}

}  // namespace
}  // namespace kavelon_image
