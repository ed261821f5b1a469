#pragma once
// The pixel size a recipe gives a frame, worked out without its pixels: the
// quarter turns, the straightening (which keeps the size) and the crop, cut
// exactly as Rgba8Image::apply cuts them.

#include <cstdint>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_image/decode.hpp"

namespace kavelon_image {

// A frame without width or height keeps its size.
ImageSize edited_size(std::uint32_t width, std::uint32_t height, const kavelon_domain::EditRecipe& recipe);

}  // namespace kavelon_image
