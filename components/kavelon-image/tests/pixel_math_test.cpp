/*
 * Checks the float-to-byte helpers where rounding goes wrong most easily: right beside halves,
 * outside 0 to 255, and on NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "edit/pixel_math.hpp"

namespace kavelon_image {
namespace {

// Moves v by that many neighbouring floats, upwards for positive counts and downwards for negative
// ones.
float step(float v, int ulps) {
    for (; ulps > 0; --ulps) v = std::nextafter(v, std::numeric_limits<float>::infinity());
    for (; ulps < 0; ++ulps) v = std::nextafter(v, -std::numeric_limits<float>::infinity());
    return v;
}

TEST(PixelMath, RoundsHalfAwayFromZeroAroundEveryHalf) {
    for (int k = 0; k <= 512; ++k) {
        const float half = static_cast<float>(k) * 0.5f;
        for (int d = -3; d <= 3; ++d) {
            const float v = step(half, d);
            const float want = std::round(std::clamp(v, 0.0f, 255.0f));
            ASSERT_EQ(px::round_u8(v), static_cast<int>(want)) << v;
        }
    }
    // This is the largest float below 0.5. Adding 0.5 and truncating would give 1, because the
    // float sum rounds up to 1.0.
    EXPECT_EQ(px::round_u8(0.49999997f), 0);
    EXPECT_EQ(px::round_u8(0.5f), 1);
    EXPECT_EQ(px::round_u8(-0.6f), 0);
    EXPECT_EQ(px::round_u8(254.5f), 255);
    EXPECT_EQ(px::round_u8(1e9f), 255);
    EXPECT_EQ(px::round_u8(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(px::round_u8(-std::numeric_limits<float>::infinity()), 0);
}

TEST(PixelMath, TruncatesAndClamps) {
    EXPECT_EQ(px::trunc_u8(59.999f), 59);
    EXPECT_EQ(px::trunc_u8(-3.0f), 0);
    EXPECT_EQ(px::trunc_u8(300.0f), 255);
    EXPECT_EQ(px::trunc_u8(std::numeric_limits<float>::quiet_NaN()), 0);
    // NaN takes the lower bound, here -1, in line with the zeros that the byte helpers return.
    EXPECT_EQ(px::clampf(std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0f), -1.0f);
}

}  // namespace
}  // namespace kavelon_image
