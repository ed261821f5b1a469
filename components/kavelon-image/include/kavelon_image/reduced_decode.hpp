#pragma once
// Upright decoding at reduced size: a JPEG is decoded through its DCT
// scaling straight to the smallest scale that still covers what the caller
// needs, which costs a fraction of a full decode. Other formats, and JPEGs
// that cannot shrink, decode in full.

#include <expected>
#include <functional>
#include <span>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/frame_reuse.hpp"

namespace kavelon_image::orientation {

// Given the full upright size, the smallest upright size the caller can
// still make its result from.
using MinimumSize = std::function<ImageSize(ImageSize upright)>;

struct ReducedFrame {
    DecodedFrame frame;  // upright, at least the minimum or the full size
    ImageSize full;      // upright size of the whole frame
};

std::expected<ReducedFrame, DecodeError> decode_oriented_reduced(std::span<const std::uint8_t> bytes,
                                                                 const MinimumSize& minimum);
// The same, a reduced JPEG decoded into `reuse`'s buffer when it fits.
std::expected<ReducedFrame, DecodeError> decode_oriented_reduced(std::span<const std::uint8_t> bytes,
                                                                 const MinimumSize& minimum,
                                                                 FrameReuse& reuse);

}  // namespace kavelon_image::orientation
