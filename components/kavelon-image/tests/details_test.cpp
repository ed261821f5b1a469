/*
 * Checks the box blur and the three detail steps built on it: noise reduction moves a pixel
 * towards its blurred value, while sharpening and positive clarity move it away. The blur is
 * settled first against hand-worked windows and a plain reference version; the detail tests then
 * take its output as given and recompute pixels from it. Other tests cover uniform and empty
 * frames, settings that switch a step off, and equal results from one thread and several.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "frames.hpp"
#include "kavelon_image/details.hpp"
#include "support/reference_pixels.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::NoiseReduction;
using kavelon_domain::SharpenSettings;
using test::at;
using test::Px;

TEST(BoxBlur, SlidingWindowWithExtendedBorders) {
    // The result has three floats per pixel and no alpha, so b[0], b[3] and b[6] are the reds. The
    // border pixel is repeated outside the frame: the left red is (0 + 0 + 30) / 3 = 10, and the
    // last blue, b[8], is (0 + 255 + 255) / 3 = 170.
    const Rgba8Image row = test::from_pixels(3, 1, {{0, 9, 0, 1}, {30, 9, 0, 2}, {60, 9, 255, 3}});
    const std::vector<float> b = details::box_blur_rgb(row, 1);
    ASSERT_EQ(b.size(), 9u);
    EXPECT_FLOAT_EQ(b[0], 10.0f);
    EXPECT_FLOAT_EQ(b[3], 30.0f);
    EXPECT_FLOAT_EQ(b[6], 50.0f);
    EXPECT_FLOAT_EQ(b[1], 9.0f);
    EXPECT_FLOAT_EQ(b[8], 170.0f);
    // Radius 0 counts as 1.
    EXPECT_EQ(details::box_blur_rgb(row, 0), b);
}

TEST(BoxBlur, VerticalPassAndLargeRadius) {
    const Rgba8Image column = test::from_pixels(1, 3, {{0, 0, 0, 0}, {30, 0, 0, 0}, {60, 0, 0, 0}});
    const std::vector<float> b = details::box_blur_rgb(column, 1);
    EXPECT_FLOAT_EQ(b[0], 10.0f);
    EXPECT_FLOAT_EQ(b[3], 30.0f);
    EXPECT_FLOAT_EQ(b[6], 50.0f);
    // A radius beyond the frame repeats the border pixels: (0*5 + 0 + 30 + 60*4) / 11.
    const std::vector<float> wide = details::box_blur_rgb(column, 5);
    EXPECT_FLOAT_EQ(wide[0], 270.0f / 11.0f);
}

TEST(BoxBlur, SameFloatsAsTheTwoPassDefinition) {
    const Rgba8Image img = test::pattern(301, 203, 8);
    // A radius of 120 makes a 241-pixel window, taller than the frame, and 400 also exceeds its
    // width. Floats are compared exactly, so a running sum that drifts from the plain two-pass
    // result would fail.
    for (unsigned r : {1u, 2u, 7u, 48u, 120u, 400u}) {
        const std::vector<float> got = details::box_blur_rgb(img, r);
        const std::vector<float> want = reference::blur(img, r);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "radius " << r << " at " << i;
    }
}

TEST(Detail, EveryChannelFollowsItsBlurredValue) {
    const Rgba8Image img = test::pattern(37, 23, 6);
    // Recomputes the colours from the blur with the given formula, rounding halves away from zero
    // after the clamp. Since the match is exact, reordering the float operations in a step can
    // fail here by one level.
    auto check = [&](const Rgba8Image& out, unsigned radius, auto formula) {
        const std::vector<float> b = details::box_blur_rgb(img, radius);
        for (std::size_t i = 0; i < img.pixels.size() / 4; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                const float v = formula(static_cast<float>(img.pixels[i * 4 + c]), b[i * 3 + c]);
                ASSERT_EQ(out.pixels[i * 4 + c], static_cast<int>(std::round(std::clamp(v, 0.0f, 255.0f)))) << i;
            }
            ASSERT_EQ(out.pixels[i * 4 + 3], img.pixels[i * 4 + 3]);
        }
    };
    check(details::noise_reduction(img, NoiseReduction::Medium), 1, [](float x, float b) { return (b - x) * 0.6f + x; });
    check(details::clarity(img, -0.7f), 2, [](float x, float b) { return (x - b) * (-0.7f * 0.6f) + x; });
    // The radius 2.6 rounds to 3, and the threshold 0.05 * 255 is 12.75 levels: a difference of 12
    // leaves the pixel alone, one of 13 is amplified.
    check(details::sharpen(img, SharpenSettings{0.8f, 2.6f, 0.05f}), 3, [](float x, float b) {
        const float d = x - b;
        return std::fabs(d) < 0.05f * 255.0f ? x : d * 0.8f + x;
    });
}

TEST(Detail, UniformFrameIsUnchanged) {
    const Rgba8Image img = test::solid(20, 14, {77, 140, 201, 33});
    EXPECT_EQ(details::noise_reduction(img, NoiseReduction::Strong), img);
    EXPECT_EQ(details::clarity(img, 1.0f), img);
    EXPECT_EQ(details::clarity(img, -1.0f), img);
    EXPECT_EQ(details::sharpen(img, SharpenSettings{1.0f, 8.0f, 0.0f}), img);
}

TEST(Detail, StrongNoiseReductionMovesTowardsTheMean) {
    Rgba8Image img = test::solid(3, 3, {0, 0, 0, 200});
    // Index 4 is the centre of the 3 x 3 frame. With repeated borders each radius-1 window holds
    // that pixel exactly once, so the mean is the same at all nine places.
    img.pixels[4 * 4] = 255;
    const Rgba8Image r = details::noise_reduction(img, NoiseReduction::Strong);
    // Mean 255 / 9 = 28.33: centre (28.33 - 255) * 0.85 + 255 = 62.3, others 24.1.
    EXPECT_EQ(at(r, 1, 1), (Px{62, 0, 0, 200}));
    EXPECT_EQ(at(r, 0, 0), (Px{24, 0, 0, 200}));
    EXPECT_EQ(at(r, 2, 1), (Px{24, 0, 0, 200}));
    EXPECT_EQ(details::noise_reduction(img, NoiseReduction::Off), img);
    EXPECT_EQ(at(details::noise_reduction(img, NoiseReduction::Weak), 1, 1).r, 176);   // 255 - 226.67 * 0.35
    EXPECT_EQ(at(details::noise_reduction(img, NoiseReduction::Medium), 1, 1).r, 119);  // 255 - 226.67 * 0.6
}

TEST(Detail, ClarityRadius) {
    // The expected values follow the shorter side divided by 8, cut to a whole number and held
    // between 2 and 48: 100 / 8 = 12.5 gives 12, a side of 10 gives 2 and a side of 1000 gives 48.
    struct Case {
        std::uint32_t w, h;
        unsigned radius;
    } cases[] = {{100, 100, 12}, {10, 10, 2}, {1000, 2000, 48}, {16, 16, 2}, {24, 30, 3}, {1, 1, 2}};
    for (const auto& c : cases) EXPECT_EQ(details::clarity_radius(c.w, c.h), c.radius) << c.w << "x" << c.h;
}

TEST(Detail, ClarityPushesAwayFromTheSurroundings) {
    Rgba8Image img = test::solid(5, 5, {100, 100, 100, 9});
    img.pixels[(2 * 5 + 2) * 4] = 190;
    // Radius 2 window is the whole frame: mean 100 + 90 / 25 = 103.6.
    const Rgba8Image up = details::clarity(img, 1.0f);
    EXPECT_EQ(at(up, 2, 2), (Px{242, 100, 100, 9}));  // 86.4 * 0.6 + 190 = 241.84
    EXPECT_EQ(at(up, 0, 0).r, 98);                     // -3.6 * 0.6 + 100 = 97.84
    const Rgba8Image down = details::clarity(img, -1.0f);
    EXPECT_EQ(at(down, 2, 2).r, 138);  // 190 - 51.84 = 138.16
}

TEST(Detail, SharpenHonoursTheThreshold) {
    Rgba8Image img = test::solid(3, 3, {100, 100, 100, 5});
    img.pixels[4 * 4] = 190;
    // Every blurred value is 110: the centre differs by 80, the rest by 10.
    const Rgba8Image r = details::sharpen(img, SharpenSettings{0.5f, 1.0f, 0.1f});
    // The threshold 0.1 * 255 is 25.5, so only the centre moves, by half of 80 to 230. Without a
    // threshold the others move too, by half of -10 to 95.
    EXPECT_EQ(at(r, 1, 1), (Px{230, 100, 100, 5}));
    EXPECT_EQ(at(r, 0, 0), (Px{100, 100, 100, 5}));
    const Rgba8Image all = details::sharpen(img, SharpenSettings{0.5f, 1.0f, 0.0f});
    EXPECT_EQ(at(all, 0, 0).r, 95);
    for (float amount : {0.0f, -1.0f, NAN}) EXPECT_EQ(details::sharpen(img, SharpenSettings{amount, 1.0f, 0.0f}), img);
    // A radius of 0.4 rounds to 0 and becomes 1; NaN also becomes 1.
    EXPECT_EQ(details::sharpen(img, SharpenSettings{0.5f, 0.4f, 0.0f}), all);
    EXPECT_EQ(details::sharpen(img, SharpenSettings{0.5f, NAN, 0.0f}), all);
}

TEST(Detail, FramesWithoutPixelsPassThrough) {
    Rgba8Image empty;
    empty.width = 4;
    empty.height = 0;
    EXPECT_EQ(details::noise_reduction(empty, NoiseReduction::Strong), empty);
    EXPECT_EQ(details::clarity(empty, 0.5f), empty);
    EXPECT_EQ(details::sharpen(empty, SharpenSettings{1, 2, 0}), empty);
    EXPECT_TRUE(details::box_blur_rgb(empty, 3).empty());
}

TEST(Detail, ParallelBlurGivesTheSameBytes) {
    const Rgba8Image img = test::pattern(403, 301, 3);
    const auto [single, parallel] = test::single_and_parallel([&] { return details::box_blur_rgb(img, 37); });
    EXPECT_EQ(single, parallel);
    const auto [s2, p2] = test::single_and_parallel([&] { return details::clarity(img, 0.7f); });
    EXPECT_EQ(s2, p2);
    EXPECT_TRUE(test::alpha_equal(s2, img));
}

}  // namespace
}  // namespace kavelon_image
