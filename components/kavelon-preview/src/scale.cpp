#include "kavelon_preview/scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavelon_preview {

namespace {

using kavelon_image::ImageSize;
using kavelon_image::PixelLayout;
using kavelon_image::Rgba8Image;

// Source columns [begin, end) of each output column: each source column
// belongs to exactly one cell.
std::vector<std::uint32_t> column_edges(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> edges(to + 1);
    for (std::uint32_t c = 0; c <= to; ++c) {
        // The first source column x with x * to / from >= c.
        edges[c] = static_cast<std::uint32_t>((std::uint64_t{c} * from + to - 1) / to);
    }
    return edges;
}

// Adds one source row into the sums of its cells, through the row's running
// sums: two reads a cell and no branch on the cell's width, which varies.
// `prefix` has room for width + 1 entries of each channel. Sum is 32 bits
// while a cell holds at most 2^24 pixels, else 64.
template <int Channels, class Sum>
void add_row(const std::vector<std::uint32_t>& edges, const std::uint8_t* src, std::uint32_t width,
             std::vector<std::uint32_t>& prefix, Sum* sums) {
    std::uint32_t run[Channels] = {};
    std::uint32_t* p = prefix.data();
    for (int k = 0; k < Channels; ++k) p[k] = 0;
    for (std::uint32_t x = 0; x < width; ++x, src += Channels) {
        p += Channels;
        for (int k = 0; k < Channels; ++k) p[k] = run[k] += src[k];
    }
    const std::size_t cells = edges.size() - 1;
    for (std::size_t c = 0; c < cells; ++c, sums += 4) {
        const std::uint32_t* a = &prefix[std::size_t{edges[c]} * Channels];
        const std::uint32_t* b = &prefix[std::size_t{edges[c + 1]} * Channels];
        for (int k = 0; k < Channels; ++k) sums[k] += b[k] - a[k];
    }
}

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

template <int Channels, class Sum>
void flush_row(const std::vector<std::uint32_t>& edges, std::uint32_t rows, Divisors& divisors, Sum* sums,
               std::uint8_t* out) {
    const std::vector<Divisors::Cell>& cells = divisors.for_rows(rows);
    const std::size_t count = edges.size() - 1;
    for (std::size_t c = 0; c < count; ++c, out += 4, sums += 4) {
        const Divisors::Cell& cell = cells[c];
        out[0] = mean_of(sums[0], cell);
        out[1] = Channels == 1 ? out[0] : mean_of(sums[1], cell);
        out[2] = Channels == 1 ? out[0] : mean_of(sums[2], cell);
        out[3] = Channels == 4 ? mean_of(sums[3], cell) : 255;
        sums[0] = sums[1] = sums[2] = sums[3] = 0;
    }
}

template <int Channels, class Sum>
Rgba8Image scale_with(const std::uint8_t* pixels, ImageSize from, ImageSize to) {
    Rgba8Image out{to.width, to.height, std::vector<std::uint8_t>(std::size_t{to.width} * to.height * 4)};
    const std::vector<std::uint32_t> edges = column_edges(from.width, to.width);
    std::vector<Sum> sums(std::size_t{to.width} * 4);
    Divisors divisors(edges);
    std::vector<std::uint32_t> prefix((std::size_t{from.width} + 1) * Channels);
    std::uint32_t current = 0, rows = 0;
    const std::size_t stride = std::size_t{from.width} * Channels;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const auto oy = static_cast<std::uint32_t>(std::uint64_t{y} * to.height / from.height);
        if (oy != current) {
            flush_row<Channels>(edges, rows, divisors, sums.data(), &out.pixels[std::size_t{current} * to.width * 4]);
            current = oy;
            rows = 0;
        }
        add_row<Channels>(edges, pixels + y * stride, from.width, prefix, sums.data());
        ++rows;
    }
    if (rows > 0) flush_row<Channels>(edges, rows, divisors, sums.data(), &out.pixels[std::size_t{current} * to.width * 4]);
    return out;
}

template <int Channels>
Rgba8Image scale(const std::uint8_t* pixels, ImageSize from, ImageSize to) {
    const std::uint64_t cell = (std::uint64_t{from.width} / to.width + 1) * (std::uint64_t{from.height} / to.height + 1);
    if (cell <= (std::uint64_t{1} << 24)) return scale_with<Channels, std::uint32_t>(pixels, from, to);
    return scale_with<Channels, std::uint64_t>(pixels, from, to);
}

ImageSize clamp_target(ImageSize from, ImageSize to) {
    if (to.width == 0 || to.height == 0 || to.width > from.width || to.height > from.height) return from;
    return to;
}

}  // namespace

ImageSize fit_within(ImageSize size, std::uint32_t side) {
    if (size.width <= side && size.height <= side) return size;
    const double r = std::min(static_cast<double>(side) / size.width, static_cast<double>(side) / size.height);
    const auto scaled = [&](std::uint32_t v) {
        return static_cast<std::uint32_t>(std::max<long long>(1, std::llround(static_cast<double>(v) * r)));
    };
    return {scaled(size.width), scaled(size.height)};
}

Rgba8Image box_scale(const Rgba8Image& image, ImageSize target) {
    const ImageSize from{image.width, image.height};
    if (image.pixels.size() < std::size_t{from.width} * from.height * 4 || from.width == 0 || from.height == 0) {
        return {};
    }
    target = clamp_target(from, target);
    if (target == from) return image;
    return scale<4>(image.pixels.data(), from, target);
}

Rgba8Image box_scale_to_rgba(const kavelon_image::DecodedFrame& frame, ImageSize target) {
    const ImageSize from{frame.width, frame.height};
    if (!frame.data || from.width == 0 || from.height == 0) return {};
    target = clamp_target(from, target);
    if (target == from) return kavelon_image::to_rgba8(frame);
    switch (frame.layout) {
        case PixelLayout::Gray8: return scale<1>(frame.data.get(), from, target);
        case PixelLayout::Rgb8: return scale<3>(frame.data.get(), from, target);
        case PixelLayout::Rgba8: return scale<4>(frame.data.get(), from, target);
        default: return box_scale(kavelon_image::to_rgba8(frame), target);
    }
}

}  // namespace kavelon_preview
