/*
 * Works out the size an image has after a recipe's quarter turns and crop, without touching
 * pixels; the sides swap first because the crop applies to the turned frame.
 */
#include "kavelon_image/edited_size.hpp"

#include <utility>

#include "edit/geometry.hpp"

namespace kavelon_image {

ImageSize edited_size(std::uint32_t width, std::uint32_t height, const kavelon_domain::EditRecipe& recipe) {
    if (recipe.rotation_quarters % 2 == 1) std::swap(width, height);
    // crop_rect subtracts 1 from each side, so zero must not reach it.
    if (width == 0 || height == 0) return {width, height};
    const auto& c = recipe.crop;
    const auto rect = geometry::crop_rect(width, height, c.x, c.y, c.width, c.height);
    return {rect.width, rect.height};
}

}  // namespace kavelon_image
