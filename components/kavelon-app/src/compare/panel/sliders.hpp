/*
 * Ties each slider's label to the recipe member it reads and the setter it writes through, so one
 * generic slider routine can serve them all. The sections pass these constants to
 * cell::adjustment_slider together with the working recipe.
 */
#pragma once
// The adjustment sliders of the edit panel, one per −1 … 1 recipe field.

#include "kavelon_app/compare/controls.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::cell::fields {

using kavelon_domain::EditRecipe;
namespace keys = i18n::keys;

// The field and the setter in an entry must belong together. All entries have the same type, so
// the compiler accepts a mismatched pair, and the slider would then show one value and change
// another.
inline constexpr SliderField EXPOSURE{keys::exposure, &EditRecipe::exposure, &EditRecipe::set_exposure};
inline constexpr SliderField BRIGHTNESS{keys::brightness, &EditRecipe::brightness, &EditRecipe::set_brightness};
inline constexpr SliderField CONTRAST{keys::contrast, &EditRecipe::contrast, &EditRecipe::set_contrast};
inline constexpr SliderField HIGHLIGHTS{keys::highlights, &EditRecipe::highlights, &EditRecipe::set_highlights};
inline constexpr SliderField SHADOWS{keys::shadows, &EditRecipe::shadows, &EditRecipe::set_shadows};
inline constexpr SliderField WHITES{keys::whites, &EditRecipe::white_point, &EditRecipe::set_white_point};
inline constexpr SliderField BLACKS{keys::blacks, &EditRecipe::black_point, &EditRecipe::set_black_point};
inline constexpr SliderField SATURATION{keys::saturation, &EditRecipe::saturation, &EditRecipe::set_saturation};
inline constexpr SliderField VIBRANCE{keys::vibrance, &EditRecipe::vibrance, &EditRecipe::set_vibrance};
// The labels and the recipe differ in wording here: warmth edits `temperature`, and hue below
// edits `tint`.
inline constexpr SliderField WARMTH{keys::warmth, &EditRecipe::temperature, &EditRecipe::set_temperature};
inline constexpr SliderField HUE{keys::hue, &EditRecipe::tint, &EditRecipe::set_tint};
inline constexpr SliderField CLARITY{keys::clarity, &EditRecipe::clarity, &EditRecipe::set_clarity};
inline constexpr SliderField VIGNETTE{keys::vignette, &EditRecipe::vignette, &EditRecipe::set_vignette};

}  // namespace kavelon_app::compare::cell::fields
