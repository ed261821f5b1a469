#pragma once
// One-click enhancement proposed from a frame's statistics.

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::enhance {

// The default recipe with a levels correction spreading the luma between
// its 5th and 95th percentiles, and a small vibrance lift for muted colour.
// Deterministic; never fails.
kavelon_domain::EditRecipe auto_enhance(const Rgba8Image& image);

}  // namespace kavelon_image::enhance
