#include "kavelon_image/phash.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kavelon_image::phash {
namespace {

constexpr HashAlgorithm kBoth[] = {HashAlgorithm::AreaAverage, HashAlgorithm::PointSample};

std::vector<std::uint8_t> plane(std::uint32_t w, std::uint32_t h,
                                const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& f) {
    std::vector<std::uint8_t> out(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) out[std::size_t{y} * w + x] = f(x, y);
    return out;
}

std::vector<std::uint8_t> grey_rgba(const std::vector<std::uint8_t>& luma) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t v : luma) out.insert(out.end(), {v, v, v, 255});
    return out;
}

TEST(PerceptualHashLuma, PrimaryColours) {
    EXPECT_EQ(luma_of(255, 0, 0), 76);
    EXPECT_EQ(luma_of(0, 255, 0), 149);
    EXPECT_EQ(luma_of(0, 0, 255), 29);
    EXPECT_EQ(luma_of(255, 255, 255), 255);
    EXPECT_EQ(luma_of(1, 1, 1), 1);
    EXPECT_EQ(luma_of(3, 0, 0), 0);  // 897 / 1000 truncates
}

TEST(PerceptualHash, DegenerateInputsHashToZero) {
    const std::vector<std::uint8_t> rgba(16 * 16 * 4, 200);
    for (HashAlgorithm a : kBoth) {
        EXPECT_EQ(difference_hash_rgba_with(rgba, 0, 16, a).bits, 0u);
        EXPECT_EQ(difference_hash_rgba_with(rgba, 16, 0, a).bits, 0u);
        EXPECT_EQ(difference_hash_rgba_with({rgba.data(), rgba.size() - 1}, 16, 16, a).bits, 0u);
        EXPECT_EQ(difference_hash_luma_with({rgba.data(), 255}, 16, 16, a).bits, 0u);
        // Sides whose product would overflow 32 bits are still "too short".
        EXPECT_EQ(difference_hash_luma_with(rgba, 0x10000, 0x10000, a).bits, 0u);
        EXPECT_EQ(difference_hash_rgba_with(rgba, 0x40000000, 4, a).bits, 0u);
        // A uniform frame.
        EXPECT_EQ(difference_hash_rgba_with(rgba, 16, 16, a).bits, 0u);
    }
}

TEST(PerceptualHash, FallingLumaSetsEveryBitRisingNone) {
    for (std::uint32_t w : {9u, 10u, 37u, 320u}) {
        const auto falling = plane(w, 13, [w](std::uint32_t x, std::uint32_t) {
            return static_cast<std::uint8_t>(255 - x * 255 / (w - 1));
        });
        const auto rising = plane(w, 13, [w](std::uint32_t x, std::uint32_t) {
            return static_cast<std::uint8_t>(x * 255 / (w - 1));
        });
        for (HashAlgorithm a : kBoth) {
            EXPECT_EQ(difference_hash_luma_with(falling, w, 13, a).bits, ~0ULL) << w;
            EXPECT_EQ(difference_hash_luma_with(rising, w, 13, a).bits, 0u) << w;
            EXPECT_EQ(difference_hash_rgba_with(grey_rgba(falling), w, 13, a).bits, ~0ULL) << w;
        }
    }
}

TEST(PerceptualHash, GridSizedPlaneAgreesUnderBothAlgorithms) {
    std::uint32_t state = 12345;
    const auto noise = plane(9, 8, [&](std::uint32_t, std::uint32_t) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 24);
    });
    const auto area = difference_hash_luma_with(noise, 9, 8, HashAlgorithm::AreaAverage);
    EXPECT_NE(area.bits, 0u);
    EXPECT_EQ(area, difference_hash_luma_with(noise, 9, 8, HashAlgorithm::PointSample));
}

TEST(PerceptualHash, BitsFollowRowsOfTheGrid) {
    const auto half = plane(9, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>(y < 8 ? 200 - x * 10 : 90);
    });
    for (HashAlgorithm a : kBoth) {
        EXPECT_EQ(difference_hash_luma_with(half, 9, 16, a).bits, 0x00000000FFFFFFFFULL);
    }
}

TEST(PerceptualHash, AreaAverageRoundsCellMeanHalfUp) {
    // 18 x 8: every cell is two pixels of one row. Cell 0 of each row holds
    // 10 and 11 (mean 10.5, rounds to 11); cell 1 holds 11 and 10 too, so
    // the two cells are equal and bit 0 stays clear, while cell 2 holds 10
    // and 10 and makes bit 1 set.
    const auto p = plane(18, 8, [](std::uint32_t x, std::uint32_t) -> std::uint8_t {
        if (x < 4) return x % 2 == 0 ? 10 : 11;
        return 10;
    });
    const auto h = difference_hash_luma_with(p, 18, 8, HashAlgorithm::AreaAverage);
    for (std::uint32_t r = 0; r < 8; ++r) {
        EXPECT_FALSE(h.bits >> (r * 8) & 1) << r;
        EXPECT_TRUE(h.bits >> (r * 8 + 1) & 1) << r;
        EXPECT_EQ(h.bits >> (r * 8 + 2) & 0x3F, 0u) << r;
    }
}

TEST(PerceptualHash, PointSampleReadsFirstAndLastColumnAndRow) {
    // 17 x 15: columns 0, 2, 4, ... 16 and rows 0, 2, ... 14 are sampled.
    // Odd columns are bright and must not matter.
    const auto p = plane(17, 15, [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
        if (x % 2 == 1 || y % 2 == 1) return 255;
        return static_cast<std::uint8_t>(x == 16 ? 0 : 100);  // drop at the last column
    });
    const auto h = difference_hash_luma_with(p, 17, 15, HashAlgorithm::PointSample);
    EXPECT_EQ(h.bits, 0x8080808080808080ULL);
}

TEST(PerceptualHash, RgbaFormHashesItsLumaPlane) {
    std::uint32_t state = 4242;
    for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{3u, 2u}, std::pair{9u, 8u}, std::pair{31u, 17u},
                               std::pair{320u, 213u}}) {
        std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4 + 8);  // trailing bytes ignored
        for (auto& b : rgba) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        std::vector<std::uint8_t> luma;
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
            luma.push_back(luma_of(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]));
        }
        for (HashAlgorithm a : kBoth) {
            EXPECT_EQ(difference_hash_rgba_with(rgba, w, h, a), difference_hash_luma_with(luma, w, h, a))
                << w << "x" << h;
        }
    }
}

TEST(PerceptualHash, TinyFramesRepeatTheirPixels) {
    // One pixel wide: every cell of a row is the same, so no bit is set.
    const auto column =
        plane(1, 5, [](std::uint32_t, std::uint32_t y) { return static_cast<std::uint8_t>(y * 40); });
    // Two pixels wide, left brighter: only the comparison that crosses from
    // the left pixel's cells to the right pixel's cells falls.
    const auto pair = plane(
        2, 1, [](std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(x == 0 ? 200 : 10); });
    for (HashAlgorithm a : kBoth) {
        EXPECT_EQ(difference_hash_luma_with(column, 1, 5, a).bits, 0u);
        const auto h = difference_hash_luma_with(pair, 2, 1, a);
        for (std::uint32_t r = 0; r < 8; ++r) {
            EXPECT_EQ(std::popcount((h.bits >> (r * 8)) & 0xFF), 1) << r;
            EXPECT_EQ((h.bits >> (r * 8)) & 0xFF, h.bits & 0xFF) << r;
        }
    }
    // Area cells 0..4 cover the left pixel; point cells 0..7 sample it.
    EXPECT_EQ(difference_hash_luma_with(pair, 2, 1, HashAlgorithm::AreaAverage).bits & 0xFF, 1u << 4);
    EXPECT_EQ(difference_hash_luma_with(pair, 2, 1, HashAlgorithm::PointSample).bits & 0xFF, 1u << 7);
}

}  // namespace
}  // namespace kavelon_image::phash
