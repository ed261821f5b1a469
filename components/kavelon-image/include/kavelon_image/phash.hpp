#pragma once
// Difference hash of a frame's brightness over a 9 x 8 grid.

#include <cstdint>
#include <span>

#include "kavelon_domain/perceptual_hash.hpp"

namespace kavelon_image::phash {

using kavelon_domain::HashAlgorithm;
using kavelon_domain::PerceptualHash;

// Integer luma of one pixel, truncated: (299 R + 587 G + 114 B) / 1000.
constexpr std::uint8_t luma_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((r * 299u + g * 587u + b * 114u) / 1000u);
}

// RGBA rows without padding. Zero when a side is 0 or the buffer holds fewer
// than width * height pixels.
PerceptualHash difference_hash_rgba_with(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                         std::uint32_t height, HashAlgorithm algorithm);

// One byte per pixel, row-major. Zero when a side is 0 or the plane is short.
PerceptualHash difference_hash_luma_with(std::span<const std::uint8_t> luma, std::uint32_t width,
                                         std::uint32_t height, HashAlgorithm algorithm);

}  // namespace kavelon_image::phash
