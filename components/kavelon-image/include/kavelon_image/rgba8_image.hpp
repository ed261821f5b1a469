#pragma once
// The decoded 8-bit RGBA frame every pixel operation works on.

#include <cstdint>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_image {

struct Rgba8Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Row-major from the top row, R G B A per pixel, no row padding:
    // width * height * 4 bytes.
    std::vector<std::uint8_t> pixels;

    bool empty() const { return pixels.empty(); }
    bool operator==(const Rgba8Image&) const = default;

    // Every operation returns a new frame and leaves its input untouched.

    // The whole edit: turn, straighten, crop, tone and colour, detail
    // filters, effects, in that order.
    static Rgba8Image apply(const Rgba8Image& image, const kavelon_domain::EditRecipe& recipe);

    // Clockwise quarter turns; only quarters mod 4 counts.
    static Rgba8Image rotated_quarters(const Rgba8Image& image, unsigned quarters);
    // Turns by a small angle about the centre (positive is clockwise),
    // keeping the size and zooming in so no empty corner shows.
    static Rgba8Image straightened(const Rgba8Image& image, float degrees);
    // The part inside the recipe's crop rectangle, at least 1 x 1.
    static Rgba8Image cropped(const Rgba8Image& image, const kavelon_domain::EditRecipe& recipe);
    // Tone and colour sliders, tone curves, then brightness and contrast.
    static Rgba8Image adjusted(const Rgba8Image& image, const kavelon_domain::EditRecipe& recipe);
    // Bilinear resampling; a requested side of 0 counts as 1. A size whose
    // buffers would pass kMaxDecodeBufferBytes gives the empty frame.
    static Rgba8Image resized(const Rgba8Image& image, std::uint32_t width, std::uint32_t height);
};

}  // namespace kavelon_image
