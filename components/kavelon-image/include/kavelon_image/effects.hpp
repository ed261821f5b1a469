#pragma once
// Effects of the edit pipeline. Each returns a new frame of the same size;
// alpha is copied unchanged. Channels are truncated, not rounded.

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::effects {

// Darkens (negative) or brightens (positive) towards the corners.
Rgba8Image vignette(const Rgba8Image& image, float amount);
// Luminance grain that depends only on the pixel position.
Rgba8Image grain(const Rgba8Image& image, float amount);

}  // namespace kavelon_image::effects
