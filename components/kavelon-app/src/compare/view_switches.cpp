// The view's switches and frame rules that keys and menu entries share.

#include <algorithm>

#include "kavelon_app/compare/view_rules.hpp"

namespace kavelon_app::compare {

// A mark is 0 for none, 1 for reject and 2 for keeper. Reject goes back to none; none or keeper
// becomes reject.
void toggle_reject_mark(Comparison& view, std::size_t frame) {
    if (frame >= view.marks.size()) return;
    std::uint8_t& mark = view.marks[frame];
    if (mark == 1) {
        // Taking a mark away needs no count, so it works at the limit too.
        mark = 0;
    } else if (static_cast<std::size_t>(std::ranges::count(view.marks, 1)) < MAX_TO_DELETE) {
        mark = 1;
    } else {
        // With MAX_TO_DELETE rejects already set, the mark stays as it is and marks_changed is not
        // raised.
        return;
    }
    view.marks_changed = true;
}

// Writes every mark, so earlier rejects are lost. Of three frames, choosing the middle one gives
// 1, 2, 1; choosing it again gives 0, 0, 0.
void toggle_keeper_mark(Comparison& view, std::size_t frame) {
    if (frame >= view.marks.size()) return;
    const bool was_keeper = view.marks[frame] == 2;
    for (std::size_t i = 0; i < view.marks.size(); ++i) {
        view.marks[i] = was_keeper ? 0 : (i == frame ? 2 : 1);
    }
    view.marks_changed = true;
}

void switch_fullscreen(Comparison& view) { view.fullscreen = !view.fullscreen; }

void set_view_of(Comparison& view, std::size_t frame, const View& shown) {
    if (frame >= view.entries.size()) return;
    view.entries[frame].zoom = shown.zoom;
    view.entries[frame].pan = shown.pan;
}

// Puts the view back to the default zoom and pan, for all frames when views are synced and
// otherwise for the active one. Only the active frame is rendered anew.
void refit_for_crop(Comparison& view) {
    view.glide.reset();
    if (view.view_sync()) {
        for (std::size_t i = 0; i < view.entries.size(); ++i) set_view_of(view, i, View{});
    } else if (view.active) {
        set_view_of(view, *view.active, View{});
    }
    if (view.active) view.request_render(*view.active);
}

void switch_crop_tool(Comparison& view) {
    view.crop_tool = !view.crop_tool;
    refit_for_crop(view);
}

void switch_difference(Comparison& view) {
    kavelon_domain::DifferenceSettings settings = view.difference;
    settings.enabled = !settings.enabled;
    set_difference(view, settings);
}

void set_difference(Comparison& view, const kavelon_domain::DifferenceSettings& settings) {
    view.difference = settings;
    // A difference needs something to compare with: the active frame, or the first one if none is
    // active. A reference already chosen is kept, also when the difference is switched off.
    if (settings.enabled && !view.reference) view.reference = view.active.value_or(0);
    view.request_render_all();
}

void set_reference(Comparison& view, std::optional<std::size_t> reference) {
    view.reference = reference;
    // With the difference off the new reference is only noted, and no frame is rendered for it.
    if (view.difference.enabled) view.request_render_all();
}

// Sets both fields: panel_shown takes effect in this frame, while edit_panel is the mode ui works
// panel_shown out from in the next. Setting the first alone would last one frame.
void show_edit_panel(Comparison& view, bool shown) {
    view.panel_shown = shown;
    view.edit_panel = shown ? kavelon_settings::EditPanelMode::Shown : kavelon_settings::EditPanelMode::Hidden;
}

void switch_before_after(Comparison& view) {
    view.before_after = !view.before_after;
    view.request_render_all();
}

void rotate(Comparison& view, std::size_t frame, bool left) {
    if (frame >= view.entries.size()) return;
    kavelon_domain::EditRecipe recipe = view.entries[frame].recipe;
    // A left turn adds three quarters in place of taking one away, so the sum never drops below
    // zero: left from 0 gives 3, right from 3 gives 0.
    recipe.rotation_quarters = static_cast<std::uint8_t>((recipe.rotation_quarters + (left ? 3 : 1)) % 4);
    view.set_recipe(frame, recipe);
}

void apply_view_keys_to_active(Comparison& view, const ViewKeys& keys) {
    if (!keys.any() || !view.active || *view.active >= view.entries.size()) return;
    const kavelon_edit::Entry& entry = view.entries[*view.active];
    // Worked out once, from the active frame's zoom, pan and fit scale. Synced frames all receive
    // this same result and not a step from their own position.
    const View shown = apply_view_keys({entry.zoom, entry.pan}, entry.fit_scale, keys);
    if (!view.view_sync()) {
        set_view_of(view, *view.active, shown);
        return;
    }
    for (std::size_t i = 0; i < view.entries.size(); ++i) set_view_of(view, i, shown);
}

void toggle_active(Comparison& view, std::size_t frame) {
    if (frame >= view.entries.size()) return;
    if (view.active != frame) {
        view.move_active(frame);
    } else if (!view.crop_tool) {
        view.active.reset();
    }
}

}  // namespace kavelon_app::compare
