/*
 * Writes crops into the entries' recipes, for one frame or, under crop sync, for all of them, and
 * asks for the renders that follow. reset_crop also clears the tilt and leaves the crop itself to
 * set_crop, both within one undo step.
 */
#include <cmath>

#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit {

using kavelon_domain::NormalizedCrop;

void Comparison::set_crop(std::size_t index, const NormalizedCrop& crop) {
    if (index >= entries.size()) return;
    const bool synced = crop_sync();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Exact comparison: a NaN anywhere counts as a change.
        if (is_target(i, index, synced) && !(entries[i].recipe.crop == crop)) changed.push_back(i);
    }
    // Returning before note_change keeps a crop that changes nothing from clearing the redo steps.
    if (changed.empty()) return;
    note_change();
    bool reference_changed = false;
    for (std::size_t i : changed) {
        entries[i].recipe.crop = crop;
        reference_changed = reference_changed || reference == i;
    }
    if (difference.enabled && reference_changed) {
        request_render_all();
        return;
    }
    // The frame under the crop tool is shown uncropped, so its image is
    // unchanged.
    for (std::size_t i : changed) {
        if (!(crop_tool && active == i)) request_render(i);
    }
}

void Comparison::reset_crop(std::size_t index) {
    if (index >= entries.size()) return;
    const bool synced = crop_sync();
    bool tilted = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (is_target(i, index, synced)) tilted = tilted || entries[i].recipe.straighten != 0.0f;
    }
    if (!tilted) {
        set_crop(index, NormalizedCrop{});
        return;
    }
    note_change();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (is_target(i, index, synced)) entries[i].recipe.straighten = 0.0f;
    }
    set_crop(index, NormalizedCrop{});
    // set_crop requests nothing where the crop was already the default: with straighten at 2 and a
    // default crop it returns early, so the levelled frame is rendered only by this loop.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (is_target(i, index, synced)) request_render(i);
    }
}

}  // namespace kavelon_edit
