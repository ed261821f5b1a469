#pragma once
// Per-pixel tone and colour mathematics of the tonal stage, on channel
// values scaled 0 … 1 (8-bit value / 255, no gamma).

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_image::tone {

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    bool operator==(const Rgb&) const = default;
};

// Exposure, highlights and shadows, white and black point, saturation and
// vibrance, temperature, tint. The result is not clamped.
Rgb apply(const kavelon_domain::EditRecipe& recipe, Rgb rgb);

}  // namespace kavelon_image::tone
