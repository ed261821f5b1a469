#pragma once
// In-place forms of the detail and effect filters, so the pipeline can run
// them on its own intermediate frame without another copy.

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image {

// A frame with at least one pixel whose buffer holds all width x height.
inline bool has_pixels(const Rgba8Image& frame) {
    return frame.width != 0 && frame.height != 0 &&
           frame.pixels.size() >= std::size_t{frame.width} * frame.height * 4;
}

}  // namespace kavelon_image

namespace kavelon_image::details {

// `spare` is scratch space of any size; it may be handed from one filter
// to the next so the chain allocates once.
void noise_reduction_in_place(Rgba8Image& frame, Rgba8Image& spare, kavelon_domain::NoiseReduction level);
void clarity_in_place(Rgba8Image& frame, Rgba8Image& spare, float amount);
void sharpen_in_place(Rgba8Image& frame, Rgba8Image& spare, const kavelon_domain::SharpenSettings& settings);

}  // namespace kavelon_image::details

namespace kavelon_image::effects {

void vignette_in_place(Rgba8Image& frame, float amount);
void grain_in_place(Rgba8Image& frame, float amount);

}  // namespace kavelon_image::effects
