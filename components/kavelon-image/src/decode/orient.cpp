/*
 * Turns decoded pixels upright according to the EXIF orientation code. Codes 2 to 4 keep width and
 * height and are handled within the existing buffer; codes 5 to 8 exchange them and need a second
 * one. The pixel size and the quarter-turn code become template arguments, so the inner copy loop
 * has no per-pixel decisions. Both apply overloads filter the code first, because the helpers
 * treat their default case as one particular code.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "decode/codecs.hpp"
#include "kavelon_image/exif_data.hpp"
#include "kavelon_image/orientation.hpp"
#include "metadata/exif_tags.hpp"

namespace kavelon_image::orientation {

namespace {

// A plain byte array has alignment 1 and no padding, so pixels of 3 or 6 bytes can be indexed and
// copied as whole units.
template <std::size_t N>
struct Pixel {
    std::uint8_t b[N];
};

// Quarter turns (codes 5 to 8) into a new H x W buffer. Destination rows are
// written as runs, each read from one source column, in square tiles so
// both sides stay in cache.
template <std::size_t N, int Code>
void transform(const std::uint8_t* src_bytes, std::uint8_t* dst_bytes, std::size_t w, std::size_t h) {
    const auto* src = reinterpret_cast<const Pixel<N>*>(src_bytes);
    auto* dst = reinterpret_cast<Pixel<N>*>(dst_bytes);
    // Destination (dx, dy) of an h-wide, w-high frame reads source
    // column x = dy (or w - 1 - dy) at row y = dx (or h - 1 - dx).
    constexpr bool kColumnFromEnd = Code == 7 || Code == 8;
    // Code 6 on a source 4 wide and 3 high: destination (0, 0) reads column 0 of row 2, and (2, 0)
    // reads column 0 of row 0, which is a clockwise quarter turn.
    constexpr bool kRowFromEnd = Code == 6 || Code == 7;
    // Signed, because codes 6 and 7 walk up the source column; an unsigned negation would wrap.
    const std::ptrdiff_t step = kRowFromEnd ? -static_cast<std::ptrdiff_t>(w) : static_cast<std::ptrdiff_t>(w);
    constexpr std::size_t tile = 32;
    for (std::size_t ty = 0; ty < w; ty += tile) {
        // Clips the last tile: with w = 70 the tiles start at 0, 32 and 64, and the last covers 6
        // rows.
        const std::size_t y_end = std::min(w, ty + tile);
        for (std::size_t tx = 0; tx < h; tx += tile) {
            const std::size_t x_end = std::min(h, tx + tile);
            for (std::size_t dy = ty; dy < y_end; ++dy) {
                const std::size_t x = kColumnFromEnd ? w - 1 - dy : dy;
                // Each tile starts its run partway along the column. With h = 40 and tx = 32 from
                // the end, the run starts at row 7 and its 8 pixels end at row 0.
                const std::size_t first_row = kRowFromEnd ? h - 1 - tx : tx;
                const Pixel<N>* in = src + first_row * w + x;
                Pixel<N>* out = dst + dy * h;
                for (std::size_t dx = tx; dx < x_end; ++dx, in += step) out[dx] = *in;
            }
        }
    }
}

// Mirrors and the half turn keep the frame's shape, so they work in place
// and spare a second buffer.
template <std::size_t N>
void flip_in_place(std::uint8_t* bytes, std::size_t w, std::size_t h, std::uint16_t code) {
    auto* px = reinterpret_cast<Pixel<N>*>(bytes);
    switch (code) {
        case 2:
            for (std::size_t y = 0; y < h; ++y) std::reverse(px + y * w, px + (y + 1) * w);
            break;
        // Pixel i moves to w * h - 1 - i, which mirrors both axes at once.
        case 3: std::reverse(px, px + w * h); break;
        default:  // 4
            // Stops at half the height, since going on would swap the rows back. With an odd
            // height the middle row stays in place.
            for (std::size_t y = 0; y < h / 2; ++y) std::swap_ranges(px + y * w, px + (y + 1) * w, px + (h - 1 - y) * w);
            break;
    }
}

template <std::size_t N>
void turn(const std::uint8_t* src, std::uint8_t* dst, std::size_t w, std::size_t h, std::uint16_t code) {
    // Maps the run-time code to a compiled variant. The default stands for code 8, so callers must
    // pass 5 to 8.
    switch (code) {
        case 5: transform<N, 5>(src, dst, w, h); break;
        case 6: transform<N, 6>(src, dst, w, h); break;
        case 7: transform<N, 7>(src, dst, w, h); break;
        default: transform<N, 8>(src, dst, w, h); break;
    }
}

// Calls `f` with the pixel size of the layout as a compile-time constant.
template <class F>
void with_pixel_size(PixelLayout layout, F&& f) {
    switch (bytes_per_pixel(layout)) {
        case 1: f(std::integral_constant<std::size_t, 1>{}); break;
        case 2: f(std::integral_constant<std::size_t, 2>{}); break;
        case 3: f(std::integral_constant<std::size_t, 3>{}); break;
        case 4: f(std::integral_constant<std::size_t, 4>{}); break;
        case 6: f(std::integral_constant<std::size_t, 6>{}); break;
        default: f(std::integral_constant<std::size_t, 8>{}); break;
    }
}

}  // namespace

std::uint16_t read_orientation(std::span<const std::uint8_t> bytes) {
    const auto exif = exif::parse(bytes);
    // Missing EXIF data, a missing tag and a value outside 1 to 8 all count as code 1, which
    // leaves the pixels as stored.
    if (!exif) return 1;
    const auto code = exif->integer(ExifDirectory::Primary, exif_tags::Orientation);
    if (!code || *code < 1 || *code > 8) return 1;
    return static_cast<std::uint16_t>(*code);
}

DecodedFrame apply(DecodedFrame frame, std::uint16_t code) {
    // A frame without a buffer is returned as it came, like one with nothing to turn.
    if (code < 2 || code > 8 || !frame.data) return frame;
    const std::size_t w = frame.width, h = frame.height;
    if (!swaps_dimensions(code)) {
        with_pixel_size(frame.layout, [&](auto n) { flip_in_place<n>(frame.data.get(), w, h, code); });
        return frame;
    }
    DecodedFrame out;
    out.width = frame.height;
    out.height = frame.width;
    out.layout = frame.layout;
    // Exchanging the sides leaves the byte count unchanged, and the turn writes every destination
    // pixel, so no initial fill is needed.
    out.data = std::make_unique_for_overwrite<std::uint8_t[]>(frame.size_bytes());
    with_pixel_size(frame.layout, [&](auto n) { turn<n>(frame.data.get(), out.data.get(), w, h, code); });
    return out;
}

Rgba8Image apply(Rgba8Image image, std::uint16_t code) {
    // The pixel vector carries its own length, so it is checked against the stated size before the
    // helpers index it by width and height.
    if (code < 2 || code > 8 || image.pixels.size() < std::size_t{image.width} * image.height * 4) return image;
    const std::size_t w = image.width, h = image.height;
    if (!swaps_dimensions(code)) {
        flip_in_place<4>(image.pixels.data(), w, h, code);
        return image;
    }
    Rgba8Image out{image.height, image.width, std::vector<std::uint8_t>(w * h * 4)};
    turn<4>(image.pixels.data(), out.pixels.data(), w, h, code);
    return out;
}

std::expected<DecodedFrame, DecodeError> decode_oriented(std::span<const std::uint8_t> bytes) {
    auto frame = decode_image(bytes);
    if (!frame) return frame;
    // The code comes from the encoded file, as the decoded frame does not carry it.
    return apply(std::move(*frame), read_orientation(bytes));
}

}  // namespace kavelon_image::orientation
