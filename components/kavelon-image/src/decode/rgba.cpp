/*
 * Turns a decoded frame in one of several pixel layouts into packed 8-bit RGBA. to_rgba8 sizes the
 * output, then picks by layout either a plain copy or an instance of expand, which passes the
 * samples through to8 and fills in what the source lacks: gray goes to R, G and B alike, and
 * absent alpha becomes 255.
 */
#include <cstring>

#include "kavelon_image/decode.hpp"

namespace kavelon_image {

namespace {

template <class T>
std::uint8_t to8(T v) {
    if constexpr (sizeof(T) == 1) {
        return v;
    } else {
        // 257 is 65535 / 255, and adding 128 rounds to nearest: 128 gives 0, 129 gives 1 and 65535
        // gives 255.
        return static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) + 128) / 257);
    }
}

template <class T, int Channels>
void expand(const std::uint8_t* src_bytes, std::uint8_t* dst, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        T s[Channels];
        // The source is a plain byte buffer, so copying into s avoids a misaligned 16-bit read.
        std::memcpy(s, src_bytes + i * sizeof s, sizeof s);
        std::uint8_t* d = dst + 4 * i;
        if constexpr (Channels <= 2) {
            d[0] = d[1] = d[2] = to8(s[0]);
            d[3] = Channels == 2 ? to8(s[1]) : 255;
        } else {
            d[0] = to8(s[0]);
            d[1] = to8(s[1]);
            d[2] = to8(s[2]);
            d[3] = Channels == 4 ? to8(s[3]) : 255;
        }
    }
}

}  // namespace

Rgba8Image to_rgba8(const DecodedFrame& frame) {
    Rgba8Image out;
    out.width = frame.width;
    out.height = frame.height;
    const std::size_t pixels = std::size_t{frame.width} * frame.height;
    // Such a frame keeps its size but gets no pixels, so callers must test the pixel buffer, not
    // only the dimensions.
    if (!frame.data || pixels == 0) return out;
    out.pixels.resize(pixels * 4);
    const std::uint8_t* src = frame.data.get();
    std::uint8_t* dst = out.pixels.data();
    switch (frame.layout) {
        case PixelLayout::Gray8: expand<std::uint8_t, 1>(src, dst, pixels); break;
        case PixelLayout::GrayAlpha8: expand<std::uint8_t, 2>(src, dst, pixels); break;
        case PixelLayout::Rgb8: expand<std::uint8_t, 3>(src, dst, pixels); break;
        case PixelLayout::Rgba8: std::memcpy(dst, src, pixels * 4); break;
        case PixelLayout::Gray16: expand<std::uint16_t, 1>(src, dst, pixels); break;
        case PixelLayout::GrayAlpha16: expand<std::uint16_t, 2>(src, dst, pixels); break;
        case PixelLayout::Rgb16: expand<std::uint16_t, 3>(src, dst, pixels); break;
        case PixelLayout::Rgba16: expand<std::uint16_t, 4>(src, dst, pixels); break;
    }
    return out;
}

}  // namespace kavelon_image
