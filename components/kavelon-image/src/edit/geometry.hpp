#pragma once
// Geometric steps on plain parameters, shared by the recipe wrappers.

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::geometry {

struct PixelRect {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixel rectangle of a relative crop (x, y, width, height) on a
// frame_width x frame_height frame; never empty and never outside the frame.
// Both sides of the frame must be at least 1.
PixelRect crop_rect(std::uint32_t frame_width, std::uint32_t frame_height, float x, float y, float width,
                    float height);

// Copies a rectangle that lies inside the frame.
Rgba8Image copy_rect(const Rgba8Image& image, const PixelRect& rect);

// Crop by a relative rectangle; a frame without pixels is copied.
Rgba8Image crop(const Rgba8Image& image, float x, float y, float width, float height);

}  // namespace kavelon_image::geometry
