#pragma once
// The per-format decoders behind decode_image. Each checks the buffer cap
// before allocating and fails rather than return a partial frame.

#include <expected>
#include <functional>
#include <span>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/frame_reuse.hpp"

namespace kavelon_image::codecs {

std::expected<DecodedFrame, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes);
// Given the stored width and height, how many eighths of them to decode
// (1 to 8), through the codec's DCT scaling. With `reuse` the pixels go
// into its buffer when they fit.
using EighthsChooser = std::function<unsigned(unsigned width, unsigned height)>;
std::expected<DecodedFrame, DecodeError> decode_jpeg_scaled(std::span<const std::uint8_t> bytes,
                                                            const EighthsChooser& choose,
                                                            FrameReuse* reuse = nullptr);
std::expected<DecodedFrame, DecodeError> decode_png(std::span<const std::uint8_t> bytes);
std::expected<DecodedFrame, DecodeError> decode_webp(std::span<const std::uint8_t> bytes);

// A frame of the given size and layout with an uninitialised buffer, or
// TooLarge when that buffer would exceed the cap.
std::expected<DecodedFrame, DecodeError> allocate_frame(std::uint32_t width, std::uint32_t height,
                                                        PixelLayout layout, FrameReuse* reuse = nullptr);

}  // namespace kavelon_image::codecs
