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

// Adds one source row into the sums of its cells. Sum is 32 bits while a
// cell holds at most 2^24 pixels, else 64.
template <int Channels, class Sum>
void add_row(const std::vector<std::uint32_t>& edges, const std::uint8_t* src, Sum* sums) {
    const std::size_t cells = edges.size() - 1;
    for (std::size_t c = 0; c < cells; ++c, sums += 4) {
        const std::uint8_t* p = src + std::size_t{edges[c]} * Channels;
        const std::uint8_t* end = src + std::size_t{edges[c + 1]} * Channels;
        Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (; p < end; p += Channels) {
            s0 += p[0];
            if constexpr (Channels >= 3) {
                s1 += p[1];
                s2 += p[2];
            }
            if constexpr (Channels == 4) s3 += p[3];
        }
        sums[0] += s0;
        sums[1] += s1;
        sums[2] += s2;
        sums[3] += s3;
    }
}

// 1 / pixel count of each cell of an output row, for the row counts seen
// so far (a row of cells spans at most two distinct counts of source rows).
class Reciprocals {
public:
    explicit Reciprocals(const std::vector<std::uint32_t>& edges) : edges_(edges) {}

    const std::vector<double>& for_rows(std::uint32_t rows) {
        for (auto& [r, values] : cache_) {
            if (r == rows) return values;
        }
        std::vector<double> values(edges_.size() - 1);
        for (std::size_t c = 0; c + 1 < edges_.size(); ++c) {
            values[c] = 1.0 / (static_cast<double>(edges_[c + 1] - edges_[c]) * rows);
        }
        if (cache_.size() == 2) cache_.erase(cache_.begin());
        cache_.emplace_back(rows, std::move(values));
        return cache_.back().second;
    }

private:
    const std::vector<std::uint32_t>& edges_;
    std::vector<std::pair<std::uint32_t, std::vector<double>>> cache_;
};

// The mean rounded half up: (sum + n / 2) / n by one multiplication. The
// product stays below 256, so its error is far below the smallest step
// (1 / n) that separates two results.
inline std::uint8_t mean_of(double sum, double half, double reciprocal) {
    return static_cast<std::uint8_t>((sum + half) * reciprocal + 1e-9);
}

template <int Channels, class Sum>
void flush_row(const std::vector<std::uint32_t>& edges, std::uint32_t rows, Reciprocals& reciprocals, Sum* sums,
               std::uint8_t* out) {
    const std::vector<double>& recip = reciprocals.for_rows(rows);
    const std::size_t cells = edges.size() - 1;
    for (std::size_t c = 0; c < cells; ++c, out += 4, sums += 4) {
        const auto n = static_cast<std::uint64_t>(edges[c + 1] - edges[c]) * rows;
        const double half = static_cast<double>(n / 2), r = recip[c];
        out[0] = mean_of(static_cast<double>(sums[0]), half, r);
        out[1] = Channels == 1 ? out[0] : mean_of(static_cast<double>(sums[1]), half, r);
        out[2] = Channels == 1 ? out[0] : mean_of(static_cast<double>(sums[2]), half, r);
        out[3] = Channels == 4 ? mean_of(static_cast<double>(sums[3]), half, r) : 255;
        sums[0] = sums[1] = sums[2] = sums[3] = 0;
    }
}

template <int Channels, class Sum>
Rgba8Image scale_with(const std::uint8_t* pixels, ImageSize from, ImageSize to) {
    Rgba8Image out{to.width, to.height, std::vector<std::uint8_t>(std::size_t{to.width} * to.height * 4)};
    const std::vector<std::uint32_t> edges = column_edges(from.width, to.width);
    std::vector<Sum> sums(std::size_t{to.width} * 4);
    Reciprocals reciprocals(edges);
    std::uint32_t current = 0, rows = 0;
    const std::size_t stride = std::size_t{from.width} * Channels;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const auto oy = static_cast<std::uint32_t>(std::uint64_t{y} * to.height / from.height);
        if (oy != current) {
            flush_row<Channels>(edges, rows, reciprocals, sums.data(), &out.pixels[std::size_t{current} * to.width * 4]);
            current = oy;
            rows = 0;
        }
        add_row<Channels>(edges, pixels + y * stride, sums.data());
        ++rows;
    }
    if (rows > 0) flush_row<Channels>(edges, rows, reciprocals, sums.data(), &out.pixels[std::size_t{current} * to.width * 4]);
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
