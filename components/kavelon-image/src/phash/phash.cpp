/*
 * Reduces a frame to a 9 by 8 grid of luma values and sets one bit for each cell that is brighter
 * than its right neighbour, which gives a 64-bit hash. The grid comes either from averaging the
 * area of each cell or from sampling single pixels. Both entry points check the sides and the
 * buffer length first, because the grid helpers divide by the sides, subtract one from them and
 * read without bounds checks. RGBA input is turned into luma on the way, as a whole plane for
 * averaging or pixel by pixel for sampling.
 */
#include "kavelon_image/phash.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace kavelon_image::phash {
namespace {

constexpr std::uint32_t kRows = 8;
// One column more than the bits of a row: nine cells give eight neighbour pairs, and 8 rows of 8
// bits fill the 64-bit hash.
constexpr std::uint32_t kCols = 9;
using Grid = std::array<std::array<std::uint8_t, kCols>, kRows>;

// Start and end of cell `i` of `cells` along a side of `extent` pixels; a
// cell always covers at least one pixel, so small frames share pixels.
struct Span1 {
    std::uint64_t begin;
    std::uint64_t end;
};
// `extent` must be at least 1, or `extent - 1` wraps. For 100 pixels in 9 cells, cell 1 covers 11
// to 21; for 5 pixels, cells 0 and 1 both cover pixel 0.
Span1 cell_span(std::uint64_t extent, std::uint64_t i, std::uint64_t cells) {
    const std::uint64_t begin = std::min(extent * i / cells, extent - 1);
    const std::uint64_t end = std::min(std::max(extent * (i + 1) / cells, begin + 1), extent);
    return {begin, end};
}

// Sums in 32 bits, which the compiler vectorises, chunked so no chunk can
// overflow.
std::uint64_t segment_sum(const std::uint8_t* line, Span1 cols) {
    // 2^24 pixels of at most 255 add up to 4,278,190,080, just under 2^32.
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 24;
    std::uint64_t total = 0;
    for (std::uint64_t start = cols.begin; start < cols.end; start += kChunk) {
        const std::uint64_t stop = std::min(cols.end, start + kChunk);
        std::uint32_t sum = 0;
        for (std::uint64_t x = start; x < stop; ++x) sum += line[x];
        total += sum;
    }
    return total;
}

Grid area_average_grid(const std::uint8_t* luma, std::uint64_t w, std::uint64_t h) {
    std::array<Span1, kCols> cols;
    // The column spans are the same in each row, so they are worked out once.
    for (std::uint32_t c = 0; c < kCols; ++c) cols[c] = cell_span(w, c, kCols);
    Grid grid{};
    for (std::uint32_t r = 0; r < kRows; ++r) {
        const Span1 rows = cell_span(h, r, kRows);
        std::array<std::uint64_t, kCols> sums{};
        for (std::uint64_t y = rows.begin; y < rows.end; ++y) {
            const std::uint8_t* line = luma + y * w;
            for (std::uint32_t c = 0; c < kCols; ++c) {
                sums[c] += segment_sum(line, cols[c]);
            }
        }
        for (std::uint32_t c = 0; c < kCols; ++c) {
            const std::uint64_t n = (rows.end - rows.begin) * (cols[c].end - cols[c].begin);
            // Adding half of `n` rounds to the nearest value: a sum of 10 over 4 pixels gives (10
            // + 2) / 4 = 3. The mean cannot exceed 255, so the cast loses nothing.
            grid[r][c] = static_cast<std::uint8_t>((sums[c] + n / 2) / n);
        }
    }
    return grid;
}

// `luma_at(offset)` gives the luma of the pixel at row-major `offset`.
template <class LumaAt>
Grid point_sample_grid(std::uint64_t w, std::uint64_t h, LumaAt&& luma_at) {
    Grid grid{};
    for (std::uint32_t r = 0; r < kRows; ++r) {
        // Dividing by one less than the cell count puts the first and last samples on the frame's
        // edges: for 100 rows, r = 1 reads row 14 and r = 7 reads row 99.
        const std::uint64_t y = (h - 1) * r / (kRows - 1);
        for (std::uint32_t c = 0; c < kCols; ++c) {
            const std::uint64_t x = (w - 1) * c / (kCols - 1);
            grid[r][c] = luma_at(y * w + x);
        }
    }
    return grid;
}

PerceptualHash bits_of(const Grid& grid) {
    std::uint64_t bits = 0;
    for (std::uint32_t r = 0; r < kRows; ++r) {
        for (std::uint32_t c = 0; c + 1 < kCols; ++c) {
            // Equal neighbours leave the bit clear, so a flat frame hashes to 0. Row 2, column 3
            // lands in bit 19.
            if (grid[r][c] > grid[r][c + 1]) bits |= std::uint64_t{1} << (r * 8 + c);
        }
    }
    return PerceptualHash{bits};
}

}  // namespace

PerceptualHash difference_hash_luma_with(std::span<const std::uint8_t> luma, std::uint32_t width,
                                         std::uint32_t height, HashAlgorithm algorithm) {
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    if (w == 0 || h == 0 || luma.size() / w < h) return PerceptualHash{0};
    if (algorithm == HashAlgorithm::PointSample) {
        return bits_of(point_sample_grid(w, h, [&](std::uint64_t at) { return luma[at]; }));
    }
    return bits_of(area_average_grid(luma.data(), w, h));
}

PerceptualHash difference_hash_rgba_with(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                         std::uint32_t height, HashAlgorithm algorithm) {
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    // Dividing the buffer size avoids the product 4 * w * h, which can overflow 64 bits for the
    // largest sides.
    if (w == 0 || h == 0 || pixels.size() / 4 / w < h) return PerceptualHash{0};
    const std::uint8_t* px = pixels.data();
    if (algorithm == HashAlgorithm::PointSample) {
        // The same cells as of the whole luma plane, from 72 pixels.
        return bits_of(point_sample_grid(
            w, h, [px](std::uint64_t at) { return luma_of(px[4 * at], px[4 * at + 1], px[4 * at + 2]); }));
    }
    const std::size_t count = static_cast<std::size_t>(w * h);
    std::vector<std::uint8_t> luma(count);
    for (std::size_t i = 0; i < count; ++i) {
        luma[i] = luma_of(px[4 * i], px[4 * i + 1], px[4 * i + 2]);
    }
    // Only the averaging path gets here, and the plane holds exactly w * h values, so the size
    // check there passes again.
    return difference_hash_luma_with(luma, width, height, algorithm);
}

}  // namespace kavelon_image::phash
