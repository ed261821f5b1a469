/*
 * Compares RowScaler with a slow reference that is easy to check by eye. noise makes repeatable
 * source pixels, integer_means works out the expected image, and the test feeds the same rows to
 * the scaler in bands of different heights. The comparison is exact, for the result and for the
 * copy asked for beside it.
 */
#include "kavelon_preview/scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace preview_test {
namespace {

using kavelon_image::ImageSize;
using kavelon_image::PixelLayout;

// The same seed gives the same bytes on every run. The multiplication wraps at 32 bits, and the
// top byte is taken because the low bits of such a generator repeat after short periods.
std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

// Each output pixel by brute force: the rounded mean of the source pixels
// whose scaled position falls in it.
std::vector<std::uint8_t> integer_means(const std::vector<std::uint8_t>& src, int channels, ImageSize from, ImageSize to) {
    std::vector<std::uint8_t> out(std::size_t{to.width} * to.height * 4);
    for (std::uint32_t oy = 0; oy < to.height; ++oy) {
        for (std::uint32_t ox = 0; ox < to.width; ++ox) {
            std::uint64_t sum[4] = {}, n = 0;
            for (std::uint32_t y = 0; y < from.height; ++y) {
                // Scaling 4000 rows to 3, row 1333 gives 3999 / 4000 = 0 and row 1334 gives 4002 /
                // 4000 = 1, so the first cell has 1334 rows.
                if (std::uint64_t{y} * to.height / from.height != oy) continue;
                for (std::uint32_t x = 0; x < from.width; ++x) {
                    // From 300 columns to 256, columns 0 and 1 fall in cell 0 and column 2 in cell
                    // 1 (512 / 300), so cells differ in width.
                    if (std::uint64_t{x} * to.width / from.width != ox) continue;
                    for (int k = 0; k < channels; ++k) sum[k] += src[(std::size_t{y} * from.width + x) * channels + k];
                    ++n;
                }
            }
            std::uint8_t* p = &out[(std::size_t{oy} * to.width + ox) * 4];
            // Adding n / 2 rounds to nearest, halves up: a sum of 10 over 4 pixels gives 12 / 4 =
            // 3. n is never 0 because the callers' target is no larger than the source, which
            // leaves at least one pixel for each cell.
            for (int k = 0; k < channels; ++k) p[k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
            // The result is always RGBA: gray is repeated into the three colours, and a layout
            // without alpha becomes opaque.
            if (channels == 1) p[1] = p[2] = p[0];
            if (channels < 4) p[3] = 255;
        }
    }
    return out;
}

// Whatever the layout, the cell shapes (one to three columns, up to 1334
// rows, or none reduced at all) and the bands the rows come in, the result
// and each copy of it are the exact integer means.
TEST(RowScaler, BandsOfAnySizeGiveTheIntegerMeanOfEveryCell) {
    const struct {
        ImageSize from, to;
    } sizes[] = {{{300, 200}, {256, 171}}, {{61, 37}, {20, 12}},  {{90, 60}, {37, 25}}, {{97, 53}, {13, 7}},
                 {{5, 4000}, {1, 3}},      {{64, 64}, {64, 63}}, {{33, 17}, {33, 17}}, {{40, 30}, {80, 60}}};
    const std::pair<PixelLayout, int> layouts[] = {{PixelLayout::Gray8, 1}, {PixelLayout::Rgb8, 3}, {PixelLayout::Rgba8, 4}};
    for (const auto& c : sizes) {
        for (const auto& [layout, channels] : layouts) {
            const auto src = noise(std::size_t{c.from.width} * c.from.height * channels, c.from.width + channels);
            // A larger target is not followed: 40 x 30 asked to become 80 x 60 stays 40 x 30.
            const ImageSize kept = c.to.width > c.from.width ? c.from : c.to;
            const auto expected = integer_means(src, channels, c.from, kept);
            for (const std::uint32_t band : {1u, 7u, c.from.height}) {
                SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " to " +
                             std::to_string(c.to.width) + ", " + std::to_string(channels) + " channels, bands of " +
                             std::to_string(band));
                // The buffer handed in has the wrong size and old contents. Neither may show in
                // the result.
                kavelon_preview::RowScaler scaler(c.from, layout, c.to, std::vector<std::uint8_t>(3, 9));
                // The copy is asked for before the first row, with an empty buffer, and collected
                // after finish().
                scaler.copy_into({});
                for (std::uint32_t y = 0; y < c.from.height; y += band) {
                    // The last band may be short: 200 rows in bands of 7 end with one of 4.
                    scaler.add(&src[std::size_t{y} * c.from.width * channels], std::min(band, c.from.height - y));
                }
                const auto out = scaler.finish();
                ASSERT_EQ((ImageSize{out.width, out.height}), kept);
                EXPECT_EQ(out.pixels, expected);
                const auto copies = scaler.copies();
                ASSERT_EQ(copies.size(), 1u);
                EXPECT_EQ(copies[0], out);
            }
        }
    }
}

}  // namespace
}  // namespace preview_test
