#pragma once
// In-place forms of the detail and effect filters, so the pipeline can run
// them on its own intermediate frame without another copy.

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::details {

void noise_reduction_in_place(Rgba8Image& frame, kavelon_domain::NoiseReduction level);
void clarity_in_place(Rgba8Image& frame, float amount);
void sharpen_in_place(Rgba8Image& frame, const kavelon_domain::SharpenSettings& settings);

}  // namespace kavelon_image::details

namespace kavelon_image::effects {

void vignette_in_place(Rgba8Image& frame, float amount);
void grain_in_place(Rgba8Image& frame, float amount);

}  // namespace kavelon_image::effects
