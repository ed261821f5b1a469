#pragma once
// Turning frames upright by their EXIF orientation. Originals are never
// rewritten: the turn is applied in memory at every decode.

#include <cstdint>
#include <expected>
#include <span>

#include "kavelon_image/decode.hpp"

namespace kavelon_image::orientation {

// EXIF orientation codes 1 to 8. Anything else counts as upright.
constexpr bool swaps_dimensions(std::uint16_t code) { return code >= 5 && code <= 8; }

// The orientation recorded in the bytes' own EXIF block (JPEG APP1, PNG or
// WebP EXIF chunk, TIFF, ISO-BMFF); 1 when there is none or it is unknown.
std::uint16_t read_orientation(std::span<const std::uint8_t> bytes);

// A new frame with the code's transformation applied; for codes 5 to 8
// width and height are exchanged. Code 1 and unknown codes return the frame
// unchanged (moved, not copied).
DecodedFrame apply(DecodedFrame frame, std::uint16_t code);
// The same for an RGBA frame.
Rgba8Image apply(Rgba8Image image, std::uint16_t code);

// The upright frame of a JPEG, PNG or WebP file's complete bytes.
std::expected<DecodedFrame, DecodeError> decode_oriented(std::span<const std::uint8_t> bytes);

}  // namespace kavelon_image::orientation
