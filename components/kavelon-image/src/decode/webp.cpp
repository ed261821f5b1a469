/*
 * Decodes a still WebP image into an 8-bit frame through libwebp. The header is read first,
 * because its size and alpha flag decide the buffer's layout; the pixels are then written straight
 * into that buffer, and failures come back as a DecodeError.
 */
#include <webp/decode.h>

#include "decode/codecs.hpp"

namespace kavelon_image::codecs {

std::expected<DecodedFrame, DecodeError> decode_webp(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) {
        // Too few bytes to read the header means truncated input, so it is reported as Corrupt
        // rather than as a bad header.
        const auto kind =
            status == VP8_STATUS_NOT_ENOUGH_DATA ? DecodeError::Kind::Corrupt : DecodeError::Kind::InvalidHeader;
        return std::unexpected(DecodeError{kind, "WebP header status " + std::to_string(static_cast<int>(status))});
    }
    if (features.has_animation) {
        return std::unexpected(DecodeError{DecodeError::Kind::Unsupported, "animated WebP"});
    }
    if (features.width <= 0 || features.height <= 0) {
        return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, "WebP size"});
    }
    const bool alpha = features.has_alpha != 0;
    auto frame = allocate_frame(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height),
                                alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
    if (!frame) return std::unexpected(frame.error());
    // Rows are packed without padding: 100 pixels take 400 bytes with alpha, 300 without. This
    // must agree with the layout given to allocate_frame.
    const int stride = features.width * (alpha ? 4 : 3);
    const auto out = alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), frame->data.get(), frame->size_bytes(), stride)
                           : WebPDecodeRGBInto(bytes.data(), bytes.size(), frame->data.get(), frame->size_bytes(), stride);
    if (out == nullptr) return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, "WebP data"});
    return frame;
}

}  // namespace kavelon_image::codecs
