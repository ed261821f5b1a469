/*
 * Takes one frame out of the comparison and shifts the indexes that point past it down by one. The
 * removed photo and its unsaved recipe are handed to the caller through the outcome. The active
 * index is settled before the reference, which may fall back on it.
 */
#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit {

void Comparison::remove_frame(std::size_t index, CompareOutcome& outcome) {
    if (index >= entries.size()) return;
    // A held slider or an unfinished wheel burst ends here, so its edit is
    // kept with the others.
    commit_edit();
    wheel_gesture_at.reset();
    // Read before the erase below, which destroys the entry.
    if (unsaved_edits) {
        const Entry& gone = entries[index];
        outcome.removed_edits.push_back({gone.id, gone.path, std::nullopt, gone.recipe});
    }
    outcome.removed.push_back(entries[index].id);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (marks.size() > index) marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(index));
    forget_in_history(index);

    const std::optional<std::size_t> old_active = active;
    if (active && *active > index)
        --*active;
    else if (active == index)
        active.reset();
    if (crop_tool && old_active && *old_active >= index) {
        request_render(*old_active);
        if (active) request_render(*active);
    }

    if (reference && *reference > index) {
        --*reference;
    } else if (reference == index) {
        if (!difference.enabled) {
            reference.reset();
        } else {
            // Active is already shifted here: removing 2 with active 3 and reference 2 gives
            // reference 2.
            reference = active.value_or(0);
            request_render_all();
        }
    }
    marks_changed = true;
}

}  // namespace kavelon_edit
