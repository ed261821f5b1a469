#pragma once
// Narrow cells of the box filter, at most three columns and sixteen pixels
// each (the reductions of the viewer's tiers and of most thumbnails): each
// cell's mean from three reads and one 16-bit multiplication.

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "box_cells.hpp"

namespace kavelon_preview::box {

// Cells of at most this many pixels divide by a 16-bit multiplier, exactly:
// x = sum + n / 2 stays below 2^16 / n, so the multiplier's error (under
// x / 2^16) stays below the smallest step 1 / n.
constexpr std::uint32_t kNarrowCells = 16;
// Columns a narrow cell may span: its sum is three reads.
constexpr std::uint32_t kNarrowSpan = 3;

constexpr std::uint32_t narrow_multiplier(std::uint32_t n) { return n == 0 ? 0 : (1u << 16) / n + 1; }

// The three columns of each narrow cell, as offsets into the column sums; a
// cell of fewer columns reads the zero kept after the last column instead.
struct NarrowCell {
    std::uint32_t at[kNarrowSpan];
    std::uint32_t span;
};

template <int Channels>
std::vector<NarrowCell> narrow_cells(const std::vector<std::uint32_t>& edges) {
    std::vector<NarrowCell> cells(edges.size() - 1);
    const std::uint32_t zero = edges.back() * Channels;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        cells[c].span = edges[c + 1] - edges[c];
        for (std::uint32_t j = 0; j < kNarrowSpan; ++j) cells[c].at[j] = j < cells[c].span ? (edges[c] + j) * Channels : zero;
    }
    return cells;
}

// Sums each cell's columns of `sums` (the current output row's rows already
// added up) and writes the means: three reads a cell. A narrow cell's row
// count is below 16, so its sums fit 16 bits.
template <int Channels>
void narrow_row_scalar(const std::vector<NarrowCell>& cells, const std::uint16_t* sums, std::uint32_t rows,
                       std::uint8_t* out) {
    for (const NarrowCell& cell : cells) {
        // Read before the pixel is written: a byte store may alias anything.
        const std::uint16_t* a = sums + cell.at[0];
        const std::uint16_t* b = sums + cell.at[1];
        const std::uint16_t* c = sums + cell.at[2];
        const std::uint32_t n = cell.span * rows, m = narrow_multiplier(n), half = n / 2;
        std::uint8_t px[4];
        for (int k = 0; k < Channels; ++k) px[k] = static_cast<std::uint8_t>(((a[k] + b[k] + c[k] + half) * m) >> 16);
        fill_rest<Channels>(px);
        std::memcpy(out, px, 4);
        out += 4;
    }
}

#if defined(__SSE2__)
// The same for three or four channels, a pixel's channels in the lanes of
// one register; the fourth lane of RGB reads the next column (the buffer
// keeps a spare one) and is replaced by the opaque alpha. The high half of
// the 16-bit product is the multiplier's division; a one-pixel cell, whose
// multiplier would need 17 bits, keeps its sum instead.
template <int Channels>
void narrow_row(const std::vector<NarrowCell>& cells, const std::uint16_t* sums, std::uint32_t rows,
                std::uint8_t* out) {
    if constexpr (Channels < 3) {
        narrow_row_scalar<Channels>(cells, sums, rows, out);
    } else {
        __m128i multiplier[kNarrowSpan + 1], half[kNarrowSpan + 1], keep[kNarrowSpan + 1];
        for (std::uint32_t span = 1; span <= kNarrowSpan; ++span) {
            const std::uint32_t n = span * rows;
            multiplier[span] = _mm_set1_epi16(static_cast<short>(n == 1 ? 0 : narrow_multiplier(n)));
            half[span] = _mm_set1_epi16(static_cast<short>(n / 2));
            keep[span] = _mm_set1_epi16(static_cast<short>(n == 1 ? 0xFFFF : 0));
        }
        const std::uint32_t alpha = Channels == 3 ? 0xFF000000u : 0;
        const auto lanes = [sums](std::uint32_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + at)); };
        for (const NarrowCell& cell : cells) {
            const std::uint32_t span = cell.span;
            __m128i s = _mm_add_epi16(_mm_add_epi16(lanes(cell.at[0]), lanes(cell.at[1])), lanes(cell.at[2]));
            s = _mm_add_epi16(s, half[span]);
            const __m128i mean = _mm_add_epi16(_mm_mulhi_epu16(s, multiplier[span]), _mm_and_si128(s, keep[span]));
            const std::uint32_t px = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mean, mean))) | alpha;
            std::memcpy(out, &px, 4);
            out += 4;
        }
    }
}
#else
template <int Channels>
void narrow_row(const std::vector<NarrowCell>& cells, const std::uint16_t* sums, std::uint32_t rows,
                std::uint8_t* out) {
    narrow_row_scalar<Channels>(cells, sums, rows, out);
}
#endif

}  // namespace kavelon_preview::box
