#include <algorithm>
#include <cstring>

#include "decode/codecs.hpp"
#include "kavelon_image/exif_data.hpp"
#include "kavelon_image/orientation.hpp"

namespace kavelon_image::orientation {

namespace {

template <std::size_t N>
struct Pixel {
    std::uint8_t b[N];
};

// Source (x, y) of a W x H frame goes to destination (dx, dy) as below; the
// work is done in square tiles so both sides stay in cache for the turns.
template <std::size_t N>
void transform(const std::uint8_t* src_bytes, std::uint8_t* dst_bytes, std::size_t w, std::size_t h,
               std::uint16_t code) {
    const auto* src = reinterpret_cast<const Pixel<N>*>(src_bytes);
    auto* dst = reinterpret_cast<Pixel<N>*>(dst_bytes);
    const bool swap = swaps_dimensions(code);
    const std::size_t dw = swap ? h : w;
    constexpr std::size_t kTile = 64;
    for (std::size_t ty = 0; ty < h; ty += kTile) {
        const std::size_t y_end = std::min(h, ty + kTile);
        for (std::size_t tx = 0; tx < w; tx += kTile) {
            const std::size_t x_end = std::min(w, tx + kTile);
            for (std::size_t y = ty; y < y_end; ++y) {
                const Pixel<N>* row = src + y * w;
                for (std::size_t x = tx; x < x_end; ++x) {
                    std::size_t dx, dy;
                    switch (code) {
                        case 2: dx = w - 1 - x; dy = y; break;
                        case 3: dx = w - 1 - x; dy = h - 1 - y; break;
                        case 4: dx = x; dy = h - 1 - y; break;
                        case 5: dx = y; dy = x; break;
                        case 6: dx = h - 1 - y; dy = x; break;
                        case 7: dx = h - 1 - y; dy = w - 1 - x; break;
                        default: dx = y; dy = w - 1 - x; break;  // 8
                    }
                    dst[dy * dw + dx] = row[x];
                }
            }
        }
    }
}

}  // namespace

std::uint16_t read_orientation(std::span<const std::uint8_t> bytes) {
    const auto exif = exif::parse(bytes);
    if (!exif) return 1;
    const auto code = exif->integer(ExifDirectory::Primary, 0x0112);
    if (!code || *code < 1 || *code > 8) return 1;
    return static_cast<std::uint16_t>(*code);
}

DecodedFrame apply(DecodedFrame frame, std::uint16_t code) {
    if (code < 2 || code > 8 || !frame.data) return frame;
    const bool swap = swaps_dimensions(code);
    DecodedFrame out;
    out.width = swap ? frame.height : frame.width;
    out.height = swap ? frame.width : frame.height;
    out.layout = frame.layout;
    out.data = std::make_unique_for_overwrite<std::uint8_t[]>(frame.size_bytes());
    const std::uint8_t* src = frame.data.get();
    std::uint8_t* dst = out.data.get();
    const std::size_t w = frame.width, h = frame.height;
    switch (bytes_per_pixel(frame.layout)) {
        case 1: transform<1>(src, dst, w, h, code); break;
        case 2: transform<2>(src, dst, w, h, code); break;
        case 3: transform<3>(src, dst, w, h, code); break;
        case 4: transform<4>(src, dst, w, h, code); break;
        case 6: transform<6>(src, dst, w, h, code); break;
        default: transform<8>(src, dst, w, h, code); break;
    }
    return out;
}

std::expected<DecodedFrame, DecodeError> decode_oriented(std::span<const std::uint8_t> bytes) {
    auto frame = decode_image(bytes);
    if (!frame) return frame;
    return apply(std::move(*frame), read_orientation(bytes));
}

}  // namespace kavelon_image::orientation
