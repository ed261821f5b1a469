/*
 * Starts a panel pass from a copy of the active frame's recipe and, once the controls have run,
 * writes the outcome to the Comparison. Block resets go first, then at most one set_recipe call,
 * then the crop requests, which act on the view itself. The frame index taken at the start stays
 * with the pass to the commit.
 */
#include "compare/panel/pass.hpp"

#include "kavelon_app/compare/view_rules.hpp"
#include "kavelon_settings/compare_ui.hpp"

namespace kavelon_app::compare::panel {

std::optional<Pass> Pass::begin(const Comparison& view) {
    if (!view.active || *view.active >= view.entries.size()) return std::nullopt;
    Pass pass;
    pass.frame = *view.active;
    pass.working = view.entries[pass.frame].recipe;
    pass.vertical = view.edit_side != kavelon_settings::EditPanelSide::Top;
    return pass;
}

void apply_block_resets(Pass& pass) {
    const BlockResets& r = pass.resets;
    EditRecipe& w = pass.working;
    if (r.light) w.reset_light();
    if (r.color) w.reset_color();
    if (r.detail) w.reset_details();
    if (r.effects) w.reset_effects();
    if (r.curves) w.curves = {};
    if (r.light || r.color || r.detail || r.effects || r.curves) pass.changed = true;
}

void apply_crop_requests(Comparison& view, const Pass& pass) {
    const CropRequests& r = pass.crop;
    if (r.tool) {
        view.move_active(pass.frame);
        if (*r.tool != view.crop_tool) switch_crop_tool(view);
    }
    // An aspect choice needs the crop tool, so it is switched on first if it was off. Picking the
    // aspect already in use skips the refit.
    if (r.aspect) {
        view.move_active(pass.frame);
        if (!view.crop_tool) switch_crop_tool(view);
        if (*r.aspect != view.crop_aspect) {
            view.crop_aspect = *r.aspect;
            refit_for_crop(view);
        }
    }
    if (r.full_frame && view.active) view.reset_crop(*view.active);
}

void finish_edits(Comparison& view, Pass& pass) {
    apply_block_resets(pass);
    if (pass.changed) view.set_recipe(pass.frame, pass.working);
    apply_crop_requests(view, pass);
}

}  // namespace kavelon_app::compare::panel
