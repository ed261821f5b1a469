// Light and tone, Color and Effects: sliders over the working copy, each
// block with a reset that the panel applies after every control.

#include "compare/panel/pass.hpp"
#include "compare/panel/sliders.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
namespace slider_fields = cell::fields;

// Draws one control group per call, so a section that calls it twice gets two separate groups.
// Each slider writes to the working copy and reports through the shared `changed` flag.
void sliders(Pass& pass, kavelon_ui::UiContext& ui, std::initializer_list<cell::SliderField> fields) {
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        for (const cell::SliderField& f : fields) cell::adjustment_slider(ui, pass.working, pass.changed, f, &group);
    });
}

}  // namespace

void light_section(Pass& pass, kavelon_ui::UiContext& ui) {
    sliders(pass, ui, {slider_fields::EXPOSURE, slider_fields::BRIGHTNESS, slider_fields::CONTRAST});
    sliders(pass, ui, {slider_fields::HIGHLIGHTS, slider_fields::SHADOWS, slider_fields::WHITES, slider_fields::BLACKS});
    // Only a request. apply_block_resets carries it out after the sections and sets `changed`
    // itself, so a reset wins over a slider moved in the same pass.
    if (button(nullptr, i18n::tr(keys::reset_block))) pass.resets.light = true;
}

void color_section(Pass& pass, kavelon_ui::UiContext& ui) {
    sliders(pass, ui, {slider_fields::SATURATION, slider_fields::VIBRANCE});
    sliders(pass, ui, {slider_fields::WARMTH, slider_fields::HUE});
    if (button(nullptr, i18n::tr(keys::reset_block))) pass.resets.color = true;
}

void effects_section(Pass& pass, kavelon_ui::UiContext& ui) {
    cell::adjustment_slider(ui, pass.working, pass.changed, slider_fields::VIGNETTE);
    weak_label(i18n::tr(keys::negative_values_darken_the_corners_positive_ones));
    // Grain runs from 0 to 1, so it does not use the −1 to 1 slider fields. The slider edits a
    // local copy, and the recipe receives the value through its setter only after a change.
    float grain = pass.working.grain;
    if (slider(ui, nullptr, i18n::tr(keys::grain), grain, {0.0f, 1.0f, 2, {}})) {
        pass.working.set_grain(grain);
        pass.changed = true;
    }
    hover_text(i18n::tr(keys::film_grain_deterministic_identical_in_preview_and));
    if (button(nullptr, i18n::tr(keys::reset_block))) pass.resets.effects = true;
}

}  // namespace kavelon_app::compare::panel
