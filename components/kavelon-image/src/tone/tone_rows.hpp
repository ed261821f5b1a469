#pragma once
// Row-wise forms of the tonal mathematics: the same operations in the same
// order as the per-pixel interface, laid out so the loops vectorise.

#include <cstddef>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_image/curve_luts.hpp"

namespace kavelon_image::tone {

// The tone and colour sliders, clamped into -1 … 1 (NaN as 0), with the
// constants derived from them.
struct Params {
    float exposure = 0, highlights = 0, shadows = 0, white_point = 0, black_point = 0;
    float saturation = 0, vibrance = 0, temperature = 0, tint = 0;
    float exposure_gain = 1;

    static Params from(const kavelon_domain::EditRecipe& recipe);
    // True when apply_rows changes nothing.
    bool neutral() const;
};

// Applies the sliders to n values held in three planes.
void apply_rows(const Params& p, float* r, float* g, float* b, std::size_t n);

// Maps n values through active tables.
void apply_curve_rows(const CurveLuts& luts, float* r, float* g, float* b, std::size_t n);

}  // namespace kavelon_image::tone
