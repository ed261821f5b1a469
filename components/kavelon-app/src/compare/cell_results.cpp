// After the grid: every cell's report applied in cell order.

#include <chrono>

#include "kavelon_app/compare/view_rules.hpp"

namespace kavelon_app::compare {

namespace {

// Applies what the cells reported in two passes. The first writes zoom, pan and glide straight
// into the entries and gathers the rest here; the second runs menus, view spreading, crops,
// straightening and the click in that order, each across the cells. view_changed and clicked keep
// one index, so the last cell to report wins. advance_glide moves a running glide by one step, and
// finish_frame closes gestures and fills the outcome.
struct Collected {
    std::vector<std::pair<std::size_t, CellMenu>> menus;
    std::vector<std::pair<std::size_t, kavelon_domain::NormalizedCrop>> crops;
    std::vector<std::pair<std::size_t, float>> straighten;
    std::optional<std::size_t> view_changed;
    std::optional<std::size_t> clicked;
};

void apply_view_fields(Comparison& view, std::size_t i, CellResult& r, Collected& c, double now) {
    kavelon_edit::Entry& e = view.entries[i];
    if (r.fit_scale) e.fit_scale = *r.fit_scale;
    if (r.set_view) {
        e.zoom = r.set_view->first;
        e.pan = r.set_view->second;
        c.view_changed = i;
    }
    if (r.zoom_factor) {
        // Clamped after multiplying, so repeated wheel steps cannot leave the zoom range.
        e.zoom = clamp_zoom(e.zoom * *r.zoom_factor);
        c.view_changed = i;
    }
    if (r.pan_delta != kavelon_edit::Pan{}) {
        e.pan.x += r.pan_delta.x;
        e.pan.y += r.pan_delta.y;
        c.view_changed = i;
    }
    // A drag stops a running glide before a new target is looked at, so a report with both still
    // starts its glide. It starts from the pan as just updated, and not at all if the target is
    // already reached.
    if (r.frame_dragged) view.glide.reset();
    if (r.glide_target && *r.glide_target != e.pan) view.glide = kavelon_edit::Glide{i, e.pan, *r.glide_target, now};
    if (r.menu_action) c.menus.emplace_back(i, std::move(*r.menu_action));
    if (r.crop) c.crops.emplace_back(i, *r.crop);
    if (r.straighten_delta != 0.0f) c.straighten.emplace_back(i, r.straighten_delta);
    if (r.clicked) c.clicked = i;
}

void apply_straighten(Comparison& view, const Collected& c, double now, kavelon_base::Repainter& repaint) {
    for (const auto& [i, delta] : c.straighten) {
        if (i >= view.entries.size()) continue;
        kavelon_domain::EditRecipe recipe = view.entries[i].recipe;
        const float angle = straightened(recipe.straighten, delta);
        // A step that leaves the angle as it was sets no recipe.
        if (angle == recipe.straighten) continue;
        recipe.straighten = angle;
        view.set_recipe(i, recipe);
    }
    if (c.straighten.empty()) return;
    // Counts as wheel activity even if no angle changed. The delayed repaint brings a later frame
    // without further input, in which the gesture can be closed.
    view.wheel_gesture_at = now;
    repaint.request_repaint_after(std::chrono::duration<double>(WHEEL_GESTURE_REPAINT));
}

}  // namespace

void advance_glide(Comparison& view, double now, kavelon_base::Repainter& repaint) {
    if (!view.glide) return;
    const std::size_t frame = view.glide->frame;
    // The gliding frame may have been removed meanwhile, which ends the glide.
    if (frame >= view.entries.size()) {
        view.glide.reset();
        return;
    }
    const GlideStep step = glide_step(*view.glide, now);
    view.entries[frame].pan = step.pan;
    view.spread_view(frame);
    if (step.done) {
        view.glide.reset();
    } else {
        // Without this request the glide would stand still until the next input.
        repaint.request_repaint();
    }
}

void apply_cell_results(Comparison& view, std::vector<std::pair<std::size_t, CellResult>>& results,
                        CompareOutcome& outcome, double now, kavelon_base::Repainter& repaint) {
    Collected c;
    for (auto& [i, result] : results) {
        if (i < view.entries.size()) apply_view_fields(view, i, result, c, now);
    }
    // Menus may remove frames: later indices are checked where they are used.
    for (const auto& [i, action] : c.menus) apply_menu_action(view, i, action, outcome);
    if (c.view_changed) view.spread_view(*c.view_changed);
    for (const auto& [i, crop] : c.crops) view.set_crop(i, crop);
    apply_straighten(view, c, now, repaint);
    if (c.clicked) toggle_active(view, *c.clicked);
}

void finish_frame(Comparison& view, const kavelon_domain::OverlaySettings& overlay_before, double now,
                  bool pointer_held, CompareOutcome& outcome) {
    view.close_gestures(now, pointer_held);
    outcome.overlay_changed = !(view.overlay == overlay_before);
    // `rejected` is filled only when marks have changed, with one flag per mark in order: marks 0,
    // 1, 2 give false, true, false. Clearing marks_changed keeps the next frame from reporting
    // them again.
    if (!view.marks_changed) return;
    outcome.rejected.emplace();
    for (const std::uint8_t mark : view.marks) outcome.rejected->push_back(mark == 1);
    view.marks_changed = false;
}

}  // namespace kavelon_app::compare
