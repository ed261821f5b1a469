#include "kavelon_preview/scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavelon_preview {

namespace {

using kavelon_image::ImageSize;
using kavelon_image::PixelLayout;
using kavelon_image::Rgba8Image;

// Sums of the source pixels of one row of output cells.
struct RowSums {
    std::vector<std::uint64_t> sums;    // 4 per output column
    std::vector<std::uint32_t> owner;   // output column of each source column
    std::vector<std::uint32_t> widths;  // source columns per output column
};

RowSums make_row_sums(std::uint32_t source_width, std::uint32_t width) {
    RowSums row{std::vector<std::uint64_t>(std::size_t{width} * 4), std::vector<std::uint32_t>(source_width),
                std::vector<std::uint32_t>(width)};
    for (std::uint32_t x = 0; x < source_width; ++x) {
        row.owner[x] = static_cast<std::uint32_t>(std::uint64_t{x} * width / source_width);
        ++row.widths[row.owner[x]];
    }
    return row;
}

template <int Channels>
void add_row(RowSums& row, const std::uint8_t* src, std::uint32_t source_width) {
    for (std::uint32_t x = 0; x < source_width; ++x, src += Channels) {
        std::uint64_t* s = &row.sums[std::size_t{row.owner[x]} * 4];
        if constexpr (Channels == 1) {
            s[0] += src[0];
        } else {
            s[0] += src[0];
            s[1] += src[1];
            s[2] += src[2];
            if constexpr (Channels == 4) s[3] += src[3];
        }
    }
}

template <int Channels>
void flush_row(RowSums& row, std::uint32_t rows, std::uint8_t* out) {
    const std::size_t width = row.widths.size();
    for (std::size_t c = 0; c < width; ++c, out += 4) {
        const std::uint64_t n = std::uint64_t{row.widths[c]} * rows;
        std::uint64_t* s = &row.sums[c * 4];
        const auto mean = [&](std::uint64_t v) { return static_cast<std::uint8_t>((v + n / 2) / n); };
        out[0] = mean(s[0]);
        out[1] = Channels == 1 ? out[0] : mean(s[1]);
        out[2] = Channels == 1 ? out[0] : mean(s[2]);
        out[3] = Channels == 4 ? mean(s[3]) : 255;
        s[0] = s[1] = s[2] = s[3] = 0;
    }
}

template <int Channels>
Rgba8Image scale(const std::uint8_t* pixels, ImageSize from, ImageSize to) {
    Rgba8Image out{to.width, to.height, std::vector<std::uint8_t>(std::size_t{to.width} * to.height * 4)};
    RowSums row = make_row_sums(from.width, to.width);
    std::uint32_t current = 0, rows = 0;
    const std::size_t stride = std::size_t{from.width} * Channels;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const auto oy = static_cast<std::uint32_t>(std::uint64_t{y} * to.height / from.height);
        if (oy != current) {
            flush_row<Channels>(row, rows, &out.pixels[std::size_t{current} * to.width * 4]);
            current = oy;
            rows = 0;
        }
        add_row<Channels>(row, pixels + y * stride, from.width);
        ++rows;
    }
    if (rows > 0) flush_row<Channels>(row, rows, &out.pixels[std::size_t{current} * to.width * 4]);
    return out;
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
