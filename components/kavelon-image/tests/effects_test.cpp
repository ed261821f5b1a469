/*
 * Checks the vignette and grain effects against pixel values worked out by hand on small frames.
 * Tests build a frame with the helpers of frames.hpp, run an effect and read single pixels back
 * with at(). Across them, alpha must come through unchanged, an amount of zero must return the
 * input, and a single-threaded run must match a parallel one.
 */
#include <gtest/gtest.h>

#include "frames.hpp"
#include "kavelon_image/effects.hpp"

namespace kavelon_image {
namespace {

using test::at;
using test::Px;

TEST(Vignette, CentreStaysCornersScale) {
    const Rgba8Image img = test::solid(5, 5, {200, 100, 10, 77});
    const Rgba8Image dark = effects::vignette(img, -1.0f);
    EXPECT_EQ(at(dark, 2, 2), (Px{200, 100, 10, 77}));
    // The corners take the full change of 0.7, so 200 * 0.3 = 60.
    for (auto [x, y] : {std::pair{0u, 0u}, {4u, 0u}, {0u, 4u}, {4u, 4u}}) EXPECT_EQ(at(dark, x, y), (Px{60, 30, 3, 77}));
    const Rgba8Image bright = effects::vignette(img, 1.0f);
    EXPECT_EQ(at(bright, 2, 2), (Px{200, 100, 10, 77}));
    // 200 * 1.7 = 340 saturates at 255, while 100 * 1.7 = 170 still fits.
    EXPECT_EQ(at(bright, 4, 4), (Px{255, 170, 17, 77}));
    // Halfway along the edge: q = 0.5, factor 1 - 0.35.
    EXPECT_EQ(at(dark, 2, 0), (Px{130, 65, 6, 77}));
    EXPECT_EQ(effects::vignette(img, 0.0f), img);
}

TEST(Vignette, FollowsTheCornerDistanceOfAnyAspect) {
    const Rgba8Image img = test::solid(9, 3, {100, 100, 100, 255});
    // The centre is (4, 1), and a corner gets the full 0.7 although the frame is three times as
    // wide as high.
    const Rgba8Image r = effects::vignette(img, -1.0f);
    EXPECT_EQ(at(r, 0, 0).r, 30);
    EXPECT_EQ(at(r, 8, 2).r, 30);
    EXPECT_EQ(at(r, 4, 1).r, 100);
}

TEST(Grain, PositionNoiseWithinBounds) {
    const Rgba8Image img = test::solid(64, 32, {128, 128, 128, 3});
    const Rgba8Image r = effects::grain(img, 0.5f);
    // Hash of (0, 0) and (1, 0), worked out independently.
    EXPECT_EQ(at(r, 0, 0), (Px{129, 129, 129, 3}));
    EXPECT_EQ(at(r, 1, 0), (Px{121, 121, 121, 3}));
    EXPECT_EQ(at(r, 0, 1), (Px{132, 132, 132, 3}));
    EXPECT_EQ(at(r, 3, 2), (Px{122, 122, 122, 3}));
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const Px p = at(r, x, y);
            // One noise value serves all three channels, so grey stays grey.
            ASSERT_EQ(p.r, p.g);
            ASSERT_EQ(p.g, p.b);
            // At amount 0.5 the noise may move 128 by at most 10 levels either way.
            ASSERT_GE(p.r, 118);
            ASSERT_LE(p.r, 138);
            ASSERT_EQ(p.a, 3);
        }
    EXPECT_EQ(effects::grain(img, 0.5f), r);
    EXPECT_EQ(effects::grain(img, 0.0f), img);
}

TEST(Grain, ClampsBeforeTruncating) {
    const Rgba8Image img = test::from_pixels(2, 1, {{0, 255, 0, 0}, {0, 255, 0, 0}});
    // Converted without a clamp, 255 + 3 = 258 would not fit a byte, and neither would 0 - 13.
    const Rgba8Image r = effects::grain(img, 1.0f);
    EXPECT_EQ(at(r, 1, 0).r, 0);    // noise about -13
    EXPECT_EQ(at(r, 0, 0).g, 255);  // noise about +3
}

TEST(Effects, EmptyFramesAndParallelRuns) {
    Rgba8Image empty;
    // No pixels, yet one side is nonzero: the frame must come back equal to the input.
    empty.width = 0;
    empty.height = 7;
    EXPECT_EQ(effects::vignette(empty, 1.0f), empty);
    EXPECT_EQ(effects::grain(empty, 1.0f), empty);

    const Rgba8Image img = test::pattern(300, 211, 5);
    const auto [single, parallel] =
        test::single_and_parallel([&] { return effects::grain(effects::vignette(img, -0.6f), 0.8f); });
    EXPECT_EQ(single, parallel);
    EXPECT_TRUE(test::alpha_equal(single, img));
}

}  // namespace
}  // namespace kavelon_image
