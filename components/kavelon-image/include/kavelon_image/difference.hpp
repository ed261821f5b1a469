#pragma once
// Where a frame differs from the reference frame, as a grey map, a heat map
// or a heat map laid over the reference.

#include "kavelon_domain/overlay.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::difference {

// A fully opaque frame of the reference's size; a frame of another size is
// resampled onto the reference's pixel grid first. A frame without pixels
// counts as showing no difference.
Rgba8Image difference(const Rgba8Image& reference, const Rgba8Image& frame,
                      const kavelon_domain::DifferenceSettings& settings);

}  // namespace kavelon_image::difference
