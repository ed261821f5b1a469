#pragma once
// Decoding JPEG, PNG and WebP bytes into frames in the codec's own layout.
// The format is always guessed from the content, never from a name.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image {

enum class ImageFormat : std::uint8_t { Jpeg, Png, WebP, Gif, Bmp, Tiff, Unknown };

// Recognises the container from its leading bytes. Only Jpeg, Png and WebP
// can be decoded; the others are named so errors can say what was found.
ImageFormat guess_format(std::span<const std::uint8_t> bytes);

// One decoded buffer is never allowed to exceed this.
inline constexpr std::size_t kMaxDecodeBufferBytes = std::size_t{512} << 20;

// Sample layout of a decoded frame. 16-bit samples are stored in native
// byte order.
enum class PixelLayout : std::uint8_t { Gray8, GrayAlpha8, Rgb8, Rgba8, Gray16, GrayAlpha16, Rgb16, Rgba16 };

constexpr std::size_t bytes_per_pixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8: return 1;
        case PixelLayout::GrayAlpha8: return 2;
        case PixelLayout::Rgb8: return 3;
        case PixelLayout::Rgba8: return 4;
        case PixelLayout::Gray16: return 2;
        case PixelLayout::GrayAlpha16: return 4;
        case PixelLayout::Rgb16: return 6;
        case PixelLayout::Rgba16: return 8;
    }
    return 0;
}

// A frame as a codec produced it: rows from the top, no padding. The buffer
// is not zero-filled before the codec writes it, hence a plain array.
struct DecodedFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgb8;
    std::unique_ptr<std::uint8_t[]> data;

    std::size_t size_bytes() const {
        return std::size_t{width} * height * bytes_per_pixel(layout);
    }
    std::span<const std::uint8_t> bytes() const { return {data.get(), size_bytes()}; }
    std::span<std::uint8_t> bytes() { return {data.get(), size_bytes()}; }
};

struct DecodeError {
    enum class Kind : std::uint8_t {
        UnknownFormat,  // nothing recognisable, or too few bytes to tell
        Unsupported,    // a recognised format this program does not decode
        InvalidHeader,
        Corrupt,        // damaged or truncated pixel data
        TooLarge,       // one buffer would exceed kMaxDecodeBufferBytes
    };
    Kind kind;
    std::string detail;

    // English text for logs and for the callers' localised sentences.
    std::string message() const;
};

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// Stored pixel size from the header alone (JPEG, PNG, WebP), without
// decoding; a leading part of the file is enough.
std::optional<ImageSize> header_size(std::span<const std::uint8_t> bytes);

// All pixels, as stored (no orientation applied). Truncated or damaged
// data is an error, never a partial frame.
std::expected<DecodedFrame, DecodeError> decode_image(std::span<const std::uint8_t> bytes);

// 8-bit RGBA copy of a frame; 16-bit samples are rounded to 8 bits and grey
// is spread over the three colour channels.
Rgba8Image to_rgba8(const DecodedFrame& frame);

}  // namespace kavelon_image
