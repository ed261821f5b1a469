/*
 * Identifies an image from its leading bytes, reads its stored size from the header and routes the
 * whole buffer to the matching codec. Detection drives the other two: header_size and decode_image
 * both switch on the format it returns, so a file name or declared type plays no part. The size
 * path stops at the header and yields nothing on failure, while the decode path returns an error
 * with a kind and a detail. The frame allocation used by the codecs also sits here, so the buffer
 * cap is tested before memory is taken.
 */
#include <cstring>

#include <webp/decode.h>

#include "decode/codecs.hpp"
#include "decode/jpeg_header.hpp"
#include "kavelon_image/decode.hpp"

namespace kavelon_image {

ImageFormat guess_format(std::span<const std::uint8_t> b) {
    // Measuring with strlen works because none of the signatures passed in holds a zero byte. The
    // TIFF signatures do, so they are compared byte by byte below.
    const auto starts = [&](const char* magic, std::size_t at = 0) {
        const std::size_t n = std::strlen(magic);
        return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
    };
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    // Bytes 4 to 7 hold the RIFF chunk size, which differs per file, so the two tags are matched
    // separately. Other RIFF content fails the second test.
    if (starts("RIFF") && starts("WEBP", 8)) return ImageFormat::WebP;
    if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
    if (starts("BM")) return ImageFormat::Bmp;
    if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                          (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42))) {
        return ImageFormat::Tiff;
    }
    return ImageFormat::Unknown;
}

std::string DecodeError::message() const {
    const char* what = "";
    switch (kind) {
        case Kind::UnknownFormat: what = "unknown image format"; break;
        case Kind::Unsupported: what = "unsupported image format"; break;
        case Kind::InvalidHeader: what = "invalid image header"; break;
        case Kind::Corrupt: what = "corrupt image data"; break;
        case Kind::TooLarge: what = "image too large to decode"; break;
    }
    return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

namespace {

std::optional<ImageSize> jpeg_header_size(std::span<const std::uint8_t> b) {
    return detail::jpeg_frame_size([&](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and
        // length is formed that could overflow.
        if (offset > b.size() || length > b.size() - offset) return false;
        std::memcpy(out, b.data() + offset, length);
        return true;
    });
}

std::optional<ImageSize> png_header_size(std::span<const std::uint8_t> b) {
    // 24 bytes cover the 8-byte signature, chunk length, chunk type, width and height, so both
    // reads below stay in range.
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
               b[at + 3];
    };
    const ImageSize size{be32(16), be32(20)};
    // PNG limits each side to 2^31 - 1 and forbids zero.
    if (size.width == 0 || size.height == 0 || size.width > 0x7FFF'FFFF || size.height > 0x7FFF'FFFF) {
        return std::nullopt;
    }
    return size;
}

std::optional<ImageSize> webp_header_size(std::span<const std::uint8_t> b) {
    int width = 0, height = 0;
    if (!WebPGetInfo(b.data(), b.size(), &width, &height) || width <= 0 || height <= 0) return std::nullopt;
    return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

}  // namespace

std::optional<ImageSize> header_size(std::span<const std::uint8_t> bytes) {
    switch (guess_format(bytes)) {
        case ImageFormat::Jpeg: return jpeg_header_size(bytes);
        case ImageFormat::Png: return png_header_size(bytes);
        case ImageFormat::WebP: return webp_header_size(bytes);
        default: return std::nullopt;
    }
}

namespace codecs {

std::expected<DecodedFrame, DecodeError> allocate_frame(std::uint32_t width, std::uint32_t height,
                                                        PixelLayout layout, FrameReuse* reuse) {
    // Widening the width first makes the multiplication 64-bit: 70000 x 70000 at 3 bytes is
    // 14,700,000,000, beyond 32 bits.
    const std::uint64_t bytes = std::uint64_t{width} * height * bytes_per_pixel(layout);
    if (bytes > kMaxDecodeBufferBytes) {
        return std::unexpected(DecodeError{DecodeError::Kind::TooLarge,
                                           std::to_string(width) + "x" + std::to_string(height)});
    }
    // Lent buffers come after the cap check, so reuse does not get round it.
    if (reuse) return reuse->lend(width, height, layout);
    DecodedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.layout = layout;
    frame.data = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
    return frame;
}

}  // namespace codecs

// GIF, BMP and TIFF are recognised just to report Unsupported with their name, which keeps them
// apart from unknown data.
std::expected<DecodedFrame, DecodeError> decode_image(std::span<const std::uint8_t> bytes) {
    switch (guess_format(bytes)) {
        case ImageFormat::Jpeg: return codecs::decode_jpeg(bytes);
        case ImageFormat::Png: return codecs::decode_png(bytes);
        case ImageFormat::WebP: return codecs::decode_webp(bytes);
        case ImageFormat::Gif: return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, "GIF"});
        case ImageFormat::Bmp: return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, "BMP"});
        case ImageFormat::Tiff: return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, "TIFF"});
        case ImageFormat::Unknown: break;
    }
    return std::unexpected(DecodeError{DecodeError::Kind::UnknownFormat, {}});
}

}  // namespace kavelon_image
