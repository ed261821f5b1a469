#pragma once
// A frame as it would be published under a profile: edited, cut to the
// profile's aspect ratio and reduced to its size.

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::publication {

// The cut to the target ratio is centred. The frame is never enlarged.
Rgba8Image render_publication(const Rgba8Image& image, const kavelon_domain::EditRecipe& recipe,
                              const kavelon_domain::PublicationSettings& settings);

}  // namespace kavelon_image::publication
