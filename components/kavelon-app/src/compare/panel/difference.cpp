// The Difference section: every frame but the reference shows how it
// differs from the reference, by a mode, a noise threshold and a gain.

#include "compare/panel/analysis.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_app/compare/view_rules.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::DifferenceMode;

constexpr std::pair<DifferenceMode, i18n::Key> MODES[] = {{DifferenceMode::Grayscale, keys::grayscale},
                                                            {DifferenceMode::Heatmap, keys::heatmap},
                                                            {DifferenceMode::Overlay, keys::overlay}};

// Looks the label up in the same table that fills the list; a mode missing from the table gives an
// empty preview.
std::string mode_name(DifferenceMode mode) {
    for (const auto& [value, key] : MODES) {
        if (value == mode) return text(key);
    }
    return {};
}

bool mode_combo(DifferenceSettings& d) {
    bool changed = false;
    if (ImGui::BeginCombo("##compare_difference_mode", mode_name(d.mode).c_str())) {
        for (const auto& [value, key] : MODES) {
            // Picking the mode already in use counts as a change too, so the settings are handed
            // back even though they are equal.
            if (ImGui::Selectable(text(key).c_str(), value == d.mode)) {
                d.mode = value;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Each slider moves a local value that is stored through the matching setter only when it changed,
// so the fields are not written directly.
bool value_sliders(kavelon_ui::UiContext& ui, DifferenceSettings& d) {
    bool changed = false;
    float threshold = d.threshold;
    if (slider(ui, nullptr, i18n::tr(keys::threshold), threshold, {0.0f, 0.5f, 3, {}})) {
        d.set_threshold(threshold);
        changed = true;
    }
    hover_text(i18n::tr(keys::differences_below_the_threshold_count_as_noise));
    float gain = d.gain;
    if (slider(ui, nullptr, i18n::tr(keys::sharpen_amount), gain, {1.0f, 16.0f, 2, {}})) {
        d.set_gain(gain);
        changed = true;
    }
    float opacity = d.opacity;
    // The mode is tested first, so the opacity slider is drawn in Overlay mode alone. As the mode
    // list runs earlier, choosing Overlay brings up the slider in the same pass.
    if (d.mode == DifferenceMode::Overlay && slider(ui, nullptr, i18n::tr(keys::opacity), opacity, {0.0f, 1.0f, 2, {}})) {
        d.set_opacity(opacity);
        changed = true;
    }
    return changed;
}

}  // namespace

bool sizes_differ(const kavelon_edit::Comparison& view) {
    // A reference index past the end is treated as no reference.
    if (!view.reference || *view.reference >= view.entries.size()) return false;
    const auto& reference = view.entries[*view.reference].texture;
    if (!reference) return false;
    for (std::size_t i = 0; i < view.entries.size(); ++i) {
        const auto& other = view.entries[i].texture;
        // Frames without a texture are skipped, since they have no size to compare yet.
        if (i == *view.reference || !other) continue;
        // Both sides are compared, so a 6000 x 4000 reference and a 4000 x 6000 frame count as
        // different although their areas match.
        if (other->ref().width != reference->ref().width || other->ref().height != reference->ref().height)
            return true;
    }
    return false;
}

// The name is filled in only for a reference that is set and within range; otherwise it stays
// empty and the controls show the hint to select one.
DifferenceInputs difference_inputs(const kavelon_edit::Comparison& view, bool vertical) {
    DifferenceInputs inputs{view.difference, std::nullopt, sizes_differ(view), vertical};
    if (view.reference && *view.reference < view.entries.size())
        inputs.reference_name = view.entries[*view.reference].name;
    return inputs;
}

DifferenceResult difference_controls(kavelon_ui::UiContext& ui, const DifferenceInputs& inputs) {
    // All controls work on this copy, and the view is changed only later, in apply_difference. The
    // warning below reads the copy too, so it follows the switch in the same pass.
    DifferenceSettings d = inputs.settings;
    bool changed = false;
    if (toggle_button(nullptr, i18n::tr(keys::show_difference), d.enabled)) {
        d.enabled = !d.enabled;
        changed = true;
    }
    hover_text(i18n::tr(keys::subtract_the_reference_frame_from_the_others));
    changed |= mode_combo(d);
    changed |= value_sliders(ui, d);
    if (ImGui::Checkbox(text(keys::compare_originals).c_str(), &d.originals)) changed = true;
    hover_text(i18n::tr(keys::ignore_edits_when_subtracting));
    if (d.enabled && inputs.sizes_differ) {
        warning_label(i18n::tr(keys::frame_sizes_differ));
        weak_label(i18n::tr(keys::the_difference_is_aligned_to_the_reference));
    }
    DifferenceResult result;
    cell::control_group(inputs.vertical, ui, [&](cell::Group& group) {
        // This return leaves only the lambda; the group is still closed and the result still
        // handed back.
        if (!inputs.reference_name) {
            weak_label(i18n::tr(keys::no_reference_selected_set_a_frame_with));
            return;
        }
        const std::string reference =
            i18n::tr_format(keys::reference_name, {{"name", i18n::Arg::text(*inputs.reference_name)}});
        group.place(ImGui::CalcTextSize(reference.c_str()).x);
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", reference.c_str());
        if (button(&group, i18n::tr(keys::clear))) result.clear_reference = true;
    });
    // Left empty when no control moved, so that apply_difference does not call set_difference on
    // an idle pass.
    if (changed) result.edited = d;
    return result;
}

// The two parts are independent and can both be present; the settings are then stored before the
// reference is cleared. The reference is checked again here, so clearing one that is already gone
// does nothing.
void apply_difference(kavelon_edit::Comparison& view, const DifferenceResult& result) {
    if (result.edited) set_difference(view, *result.edited);
    if (result.clear_reference && view.reference) set_reference(view, std::nullopt);
}

}  // namespace kavelon_app::compare::panel
