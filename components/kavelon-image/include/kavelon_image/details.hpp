#pragma once
// Detail filters of the edit pipeline and the box blur they share.
// Each returns a new frame of the same size; alpha is copied unchanged.

#include <vector>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::details {

// R, G, B of every pixel, row-major, 0 … 255, averaged over a
// (2r + 1)-square window with the border pixels extended outwards.
// A radius of 0 counts as 1.
std::vector<float> box_blur_rgb(const Rgba8Image& image, unsigned radius);

Rgba8Image noise_reduction(const Rgba8Image& image, kavelon_domain::NoiseReduction level);
Rgba8Image clarity(const Rgba8Image& image, float amount);
Rgba8Image sharpen(const Rgba8Image& image, const kavelon_domain::SharpenSettings& settings);

// The blur radius clarity uses on a frame of this size.
unsigned clarity_radius(std::uint32_t width, std::uint32_t height);

}  // namespace kavelon_image::details
