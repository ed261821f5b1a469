/*
 * Spreads pan, zoom or recipes from one frame to the others, and reads the held keys that switch
 * this on for a moment or show the originals. Renders are requested only where recipes or the
 * originals state change; spread_view requests none.
 */
#include <algorithm>

#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit {

void Comparison::refresh_temp_sync(const HeldInput& input) {
    const bool zoom_or_scroll = input.zoom_factor != 1.0f || input.scroll_x != 0.0f || input.scroll_y != 0.0f;
    // At most one of these three holds: Ctrl+Alt+Shift counts as edit sync alone.
    held_sync_view = input.ctrl && input.shift && !input.alt;
    held_sync_edits = input.ctrl && input.alt;
    held_sync_crop = input.alt && input.shift && !input.ctrl;
    // A zoom during a Ctrl hold keeps the originals hidden until Ctrl is
    // released, so frames do not flicker between wheel steps.
    if (!input.ctrl)
        held_original_blocked = false;
    else if (zoom_or_scroll)
        held_original_blocked = true;
    const bool original = input.ctrl && !input.shift && !input.alt && !held_original_blocked;
    // Without this, every call during a hold would render all frames again.
    if (original == held_original) return;
    held_original = original;
    request_render_all();
}

void Comparison::spread_view(std::size_t from) {
    if (from >= entries.size() || !view_sync()) return;
    const Pan pan = entries[from].pan;
    const float zoom = entries[from].zoom;
    for (Entry& e : entries) {
        e.pan = pan;
        e.zoom = zoom;
    }
}

void Comparison::set_sync_edits(bool on) {
    const bool was = sync_edits;
    sync_edits = on;
    if (on && !was) apply_active_to_all();
}

void Comparison::apply_active_to_all() {
    if (!active || *active >= entries.size()) return;
    const kavelon_domain::EditRecipe recipe = entries[*active].recipe.normalized();
    // When the normalized recipes already match, no change is noted and nothing is rendered.
    if (std::ranges::all_of(entries, [&](const Entry& e) { return e.recipe.normalized() == recipe; })) return;
    note_change();
    for (Entry& e : entries) e.recipe = recipe;
    request_render_all();
}

}  // namespace kavelon_edit
