#pragma once
// The cells of the box filter: which source columns each output column
// takes, and the mean of a cell of any size from a row's running sums.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kavelon_preview::box {

// Source columns [begin, end) of each output column: each source column
// belongs to exactly one cell. Rows are split the same way.
inline std::vector<std::uint32_t> column_edges(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> edges(to + 1);
    for (std::uint32_t c = 0; c <= to; ++c) {
        // The first source column x with x * to / from >= c.
        edges[c] = static_cast<std::uint32_t>((std::uint64_t{c} * from + to - 1) / to);
    }
    return edges;
}

inline std::uint32_t widest_span(std::uint32_t from, std::uint32_t to) { return (from + to - 1) / to; }

// Cells of fewer pixels than this divide by one multiplication, exactly:
// the sum plus half the count stays below 256 n, so the multiplier's error
// (under 256 n / 2^32) stays below the smallest step 1 / n.
constexpr std::uint64_t kMultiplyCells = 4096;

// Division of each cell of an output row, for the row counts seen so far (a
// row of cells spans at most two distinct counts of source rows).
class Divisors {
public:
    explicit Divisors(const std::vector<std::uint32_t>& edges) : edges_(edges) {}

    struct Cell {
        std::uint64_t n;
        std::uint64_t multiplier;  // floor(2^32 / n) + 1, or 0 to divide
    };

    const std::vector<Cell>& for_rows(std::uint32_t rows) {
        for (auto& [r, cells] : cache_) {
            if (r == rows) return cells;
        }
        std::vector<Cell> cells(edges_.size() - 1);
        for (std::size_t c = 0; c + 1 < edges_.size(); ++c) {
            const std::uint64_t n = std::uint64_t{edges_[c + 1] - edges_[c]} * rows;
            cells[c] = {n, n < kMultiplyCells ? (std::uint64_t{1} << 32) / n + 1 : 0};
        }
        if (cache_.size() == 2) cache_.erase(cache_.begin());
        cache_.emplace_back(rows, std::move(cells));
        return cache_.back().second;
    }

private:
    const std::vector<std::uint32_t>& edges_;
    std::vector<std::pair<std::uint32_t, std::vector<Cell>>> cache_;
};

// The mean rounded half up, (sum + n / 2) / n.
inline std::uint8_t mean_of(std::uint64_t sum, const Divisors::Cell& cell) {
    const std::uint64_t x = sum + cell.n / 2;
    return static_cast<std::uint8_t>(cell.multiplier != 0 ? (x * cell.multiplier) >> 32 : x / cell.n);
}

template <int Channels>
inline void fill_rest(std::uint8_t* out) {
    if constexpr (Channels == 1) out[1] = out[2] = out[0];
    if constexpr (Channels < 4) out[3] = 255;
}

// Any cell: the row's running sums give each cell's sum in two reads,
// whatever its width. Sum is 32 bits while a cell holds at most 2^24
// pixels, else 64.
template <int Channels, class Sum, class Acc>
void wide_row(const std::vector<std::uint32_t>& edges, Divisors& divisors, const Acc* sums, std::uint32_t width,
              std::uint32_t rows, std::vector<Sum>& prefix, std::uint8_t* out) {
    Sum run[Channels] = {};
    Sum* p = prefix.data();
    for (int k = 0; k < Channels; ++k) p[k] = 0;
    for (std::uint32_t x = 0; x < width; ++x, sums += Channels) {
        p += Channels;
        for (int k = 0; k < Channels; ++k) p[k] = run[k] += sums[k];
    }
    const std::vector<Divisors::Cell>& cells = divisors.for_rows(rows);
    for (std::size_t c = 0; c + 1 < edges.size(); ++c, out += 4) {
        const Sum* a = &prefix[std::size_t{edges[c]} * Channels];
        const Sum* b = &prefix[std::size_t{edges[c + 1]} * Channels];
        std::uint8_t px[4];
        for (int k = 0; k < Channels; ++k) px[k] = mean_of(b[k] - a[k], cells[c]);
        fill_rest<Channels>(px);
        std::memcpy(out, px, 4);
    }
}

}  // namespace kavelon_preview::box
