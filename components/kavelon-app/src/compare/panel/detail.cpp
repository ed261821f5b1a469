// The Detail section: clarity, the noise reduction level and unsharp
// masking, which counts as on while its amount is above 0.

#include "compare/panel/pass.hpp"
#include "compare/panel/sliders.hpp"
#include "compare/panel/widgets.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::NoiseReduction;
using kavelon_domain::SharpenSettings;

// Ticking gives this amount with the radius and threshold kept.
constexpr float SWITCHED_ON_AMOUNT = 0.5f;

constexpr std::pair<NoiseReduction, i18n::Key> LEVELS[] = {{NoiseReduction::Off, keys::off},
                                                             {NoiseReduction::Weak, keys::weak},
                                                             {NoiseReduction::Medium, keys::medium},
                                                             {NoiseReduction::Strong, keys::strong}};

// Shows the levels as a set of choices, with the one in the working recipe marked.
void noise_group(Pass& pass, kavelon_ui::UiContext& ui) {
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        label(&group, i18n::tr(keys::noise_reduction_label));
        for (const auto& [level, key] : LEVELS) {
            // Picking the current level still commits (an unchanged recipe).
            if (choice(&group, i18n::tr(key), pass.working.noise_reduction == level)) {
                pass.working.noise_reduction = level;
                pass.changed = true;
            }
        }
    });
}

// Writes all the sharpening values at once, so callers must pass a full set and not just the field
// they changed.
void store(Pass& pass, const SharpenSettings& sharpen) {
    pass.working.set_sharpen(sharpen);
    pass.changed = true;
}

}  // namespace

void detail_section(Pass& pass, kavelon_ui::UiContext& ui) {
    cell::adjustment_slider(ui, pass.working, pass.changed, cell::fields::CLARITY);
    noise_group(pass, ui);
    // One copy serves every sharpening control below. Since each store writes the whole copy, a
    // later control keeps what an earlier one changed in the same pass.
    SharpenSettings sharpen = pass.working.sharpen;
    // There is no separate switch in the recipe. Dragging the strength down to 0 therefore clears
    // the tick on the next pass and hides the radius and threshold.
    bool on = sharpen.amount > 0.0f;
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        const std::string title = text(keys::sharpness);
        group.place(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(title.c_str()).x);
        if (ImGui::Checkbox(title.c_str(), &on)) {
            // Unticking sets the amount to 0, so the earlier strength is lost and ticking again
            // starts from 0.5, not from the old value.
            sharpen.amount = on ? SWITCHED_ON_AMOUNT : 0.0f;
            store(pass, sharpen);
        }
        hover_text(i18n::tr(keys::unsharp_mask_on_edges));
        // The checkbox has already updated the flag, so ticking it shows the strength slider in
        // the same pass. While it is off, the short circuit keeps the slider from being drawn.
        if (on && slider(ui, &group, i18n::tr(keys::strength), sharpen.amount, {0.0f, 1.0f, 2, {}})) store(pass, sharpen);
    });
    if (on) {
        cell::control_group(pass.vertical, ui, [&](Group& group) {
            if (slider(ui, &group, i18n::tr(keys::radius), sharpen.radius, {0.5f, 8.0f, 2, {}})) store(pass, sharpen);
            if (slider(ui, &group, i18n::tr(keys::threshold), sharpen.threshold, {0.0f, 0.5f, 3, {}}))
                store(pass, sharpen);
        });
        weak_label(i18n::tr(keys::judge_sharpness_at_100_zoom_the_a));
    }
    // Only raises a request; the working recipe is not reset at this point.
    if (button(nullptr, i18n::tr(keys::reset_block))) pass.resets.detail = true;
}

}  // namespace kavelon_app::compare::panel
