#pragma once
// Reducing decoded frames for thumbnails and viewer tiers: the target size
// rule and a box filter, in which each output pixel is the mean of the
// source pixels inside its cell and each source pixel counts once.

#include <cstdint>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_preview {

// Unchanged when both sides fit `side`; else both scaled by
// min(side / width, side / height), rounded half away from 0, at least 1.
kavelon_image::ImageSize fit_within(kavelon_image::ImageSize size, std::uint32_t side);

// The frame as 8-bit RGBA at exactly `target` (never larger than the
// frame; a larger target keeps the frame's size).
kavelon_image::Rgba8Image box_scale_to_rgba(const kavelon_image::DecodedFrame& frame, kavelon_image::ImageSize target);
kavelon_image::Rgba8Image box_scale(const kavelon_image::Rgba8Image& image, kavelon_image::ImageSize target);

}  // namespace kavelon_preview
