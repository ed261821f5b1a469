// The rows above the sections: which frame is edited, the whole-recipe
// buttons and history, and the looks that replace everything but the
// framing.

#include <string>

#include "compare/panel/pass.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_app/compare/view_rules.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::BuiltinPreset;
using kavelon_settings::Action;

std::string hinted(i18n::Key key, const Comparison& view, Action action) {
    return with_hint(text(key), &view.keybindings, action);
}

// preset_row indexes this table with the numeric value of the preset, so the labels must follow
// the order of the enum and a new preset needs its entry here.
constexpr i18n::Key PRESET_LABELS[] = {keys::natural, keys::contrast, keys::soft, keys::sharpness_for_publishing};

}  // namespace

void frame_selector(Comparison& view, bool vertical, kavelon_ui::UiContext& ui) {
    cell::control_group(vertical, ui, [&](Group& group) {
        label(&group, i18n::tr(keys::frame_edit_label));
        for (std::size_t i = 0; i < view.entries.size(); ++i) {
            // The index after "##" is not displayed but keeps the ids distinct when two frames
            // have the same name, as in "a.jpg##frame0" and "a.jpg##frame1".
            const std::string id = view.entries[i].name + "##frame" + std::to_string(i);
            if (choice(&group, id, view.active == i)) view.move_active(i);
        }
    });
}

// The rotations and the reset change the working copy and wait for finish_edits to commit them.
// Undo, redo and the before/after switch act on the view directly and do not mark the pass as
// changed.
void edit_row(Comparison& view, Pass& pass, kavelon_ui::UiContext& ui) {
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        EditRecipe& w = pass.working;
        if (button(&group, "\u27F2 \u221290\u00B0")) {
            // Adding 3 modulo 4 steps back one quarter without going below zero: 0 becomes 3 and 1
            // becomes 0.
            w.rotation_quarters = static_cast<std::uint8_t>((w.rotation_quarters + 3) % 4);
            pass.changed = true;
        }
        if (button(&group, "\u27F3 +90\u00B0")) {
            w.rotation_quarters = static_cast<std::uint8_t>((w.rotation_quarters + 1) % 4);
            pass.changed = true;
        }
        if (button(&group, i18n::tr(keys::reset))) {
            // Replaces the whole recipe, rotation included, unlike the block resets of the
            // sections.
            w = EditRecipe{};
            pass.changed = true;
        }
        hover_text(i18n::tr(keys::revert_the_active_frame_to_the_original));
        // History acts at once; the rest of the pass shows what it restored.
        if (button(&group, hinted(keys::undo, view, Action::CompareUndo), view.can_undo())) {
            view.undo();
            // The working copy must take over the restored recipe. Otherwise a control used later
            // in this pass would commit the old copy and overwrite what undo brought back. The
            // index is checked again because the entries are read anew after the call.
            if (pass.frame < view.entries.size()) w = view.entries[pass.frame].recipe;
        }
        if (button(&group, hinted(keys::redo, view, Action::CompareRedo), view.can_redo())) {
            view.redo();
            if (pass.frame < view.entries.size()) w = view.entries[pass.frame].recipe;
        }
        if (toggle_button(&group, i18n::tr(keys::before_after), view.before_after)) switch_before_after(view);
        hover_text(i18n::tr(keys::show_the_frame_without_edits_to_judge));
    });
}

void preset_row(const Comparison& view, Pass& pass, kavelon_ui::UiContext& ui) {
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        label(&group, i18n::tr(keys::presets_label));
        for (const BuiltinPreset preset : kavelon_domain::kBuiltinPresets) {
            if (button(&group, i18n::tr(PRESET_LABELS[static_cast<std::size_t>(preset)]))) {
                // The look is combined with the working copy rather than the stored recipe, so
                // framing changes made earlier in the pass are kept.
                pass.working = EditRecipe::with_look(pass.working, kavelon_domain::recipe(preset));
                pass.changed = true;
            }
            hover_text(i18n::tr(keys::replace_tone_color_detail_and_effects_crop));
        }
        // Relies on pass.frame being a valid index, which Pass::begin checked when the pass
        // started.
        const auto& suggestion = view.entries[pass.frame].auto_recipe;
        // Without a suggestion the button is disabled and button() returns false, so the optional
        // is dereferenced only when it holds a value.
        if (button(&group, i18n::tr(keys::auto_enhance), suggestion.has_value())) {
            pass.working = EditRecipe::with_look(pass.working, *suggestion);
            pass.changed = true;
        }
        hover_text(i18n::tr(keys::reproducible_preset_from_the_frame_histogram_the));
    });
}

}  // namespace kavelon_app::compare::panel
