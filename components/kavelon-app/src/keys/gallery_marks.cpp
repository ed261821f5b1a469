// The gallery keys that act on the comparison selection, the frames marked
// for tagging and the deletion marks.

#include "kavelon_i18n/keys.hpp"
#include "keys/key_steps.hpp"

namespace kavelon_app {

namespace {

namespace text_keys = i18n::keys;
using kavelon_domain::MAX_COMPARISON;
using kavelon_domain::MIN_COMPARISON;
using kavelon_settings::EditedFilter;

i18n::Arg count(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

bool comparable(const kavelon_domain::Selection& selection) {
    return selection.size() >= MIN_COMPARISON && selection.size() <= MAX_COMPARISON;
}

// The active frame's index and photo, when it lies inside the gallery.
std::optional<std::pair<std::size_t, PhotoId>> active_frame(const KavelonApp& app) {
    const auto& shown = app.gallery.gallery;
    const auto active = app.selection.active;
    // An index past the end of the present gallery counts as no active frame.
    if (!shown || !active || *active >= shown->items.size()) return std::nullopt;
    return std::pair{*active, shown->items[*active].id};
}

// Checked frames, if there are some, become the comparison and end the step. Otherwise the first
// press adds the active frame, and a press on a frame already added starts the comparison if the
// count fits.
void select(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    if (app.space_select_for_comparison()) return;
    const auto active = active_frame(app);
    if (!active) return;
    if (!app.selection.comparison.contains(active->second)) {
        app.toggle_selection(active->second);
    } else if (comparable(app.selection.comparison)) {
        app.start_comparison(ctx);
    }
}

void select_all(KavelonApp& app) {
    app.select_all_visible();
    // The anchor is an item index: the active frame, else the first visible one, or none when
    // nothing is visible.
    if (const auto active = active_frame(app)) {
        app.selection.mark_anchor = active->first;
    } else {
        const std::vector<std::size_t> order = app.visible_indices();
        app.selection.mark_anchor = order.empty() ? std::nullopt : std::optional<std::size_t>(order.front());
    }
    app.chrome.status =
        i18n::Message(text_keys::marked_for_tagging_arg0_frame_s, {{"arg0", count(app.selection.checked.size())}});
}

// Steps from all to edited to unedited and back to all. The filter is a reference into the
// gallery's state, so the change is in place before the setting is saved.
void cycle_edit_filter(KavelonApp& app) {
    EditedFilter& filter = app.gallery.ui.edited;
    filter = filter == EditedFilter::All ? EditedFilter::Edited
             : filter == EditedFilter::Edited ? EditedFilter::Unedited
                                              : EditedFilter::All;
    const i18n::Key name = filter == EditedFilter::All      ? text_keys::all_759
                           : filter == EditedFilter::Edited ? text_keys::edited_760
                                                            : text_keys::original_761;
    app.chrome.status = i18n::Message(name);
    // After the name, so that a failed write is what the line says.
    app.persist_gallery_ui();
}

// Checked frames take precedence; the active frame is toggled only when none is checked.
void mark_rejected(KavelonApp& app) {
    if (!app.selection.checked.empty()) {
        app.catalogue.marks.toggle_reject_all(app.selection.checked);
    } else if (const auto active = active_frame(app)) {
        app.catalogue.marks.toggle_reject(active->second);
    }
}

// Takes two presses in full screen: the first clears the selection and shows the hint, the next
// finds nothing left and leaves full screen.
void clear_marks(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    auto& chosen = app.selection;
    const bool fullscreen = app.gallery.ui.fullscreen;
    if (chosen.comparison.empty() && chosen.checked.empty() && !chosen.active) {
        // Nothing left to clear: the same key leaves full screen.
        if (fullscreen) app.set_fullscreen(false);
        return;
    }
    chosen.comparison.clear();
    chosen.check_only({});
    chosen.mark_anchor.reset();
    chosen.active.reset();
    chosen.golden = false;
    app.chrome.status = i18n::Message(text_keys::selection_cleared);
    if (fullscreen) app.chrome.toasts.hint(ctx, i18n::Message(text_keys::press_esc_again_to_leave_full_screen));
}

}  // namespace

// Replaces the comparison with the checked frames, up to MAX_COMPARISON. With none checked it
// returns false and leaves the comparison alone, which tells select to handle the active frame.
bool KavelonApp::space_select_for_comparison() {
    if (selection.checked.empty()) return false;
    selection.comparison.clear();
    selection.golden = false;
    std::size_t added = 0;
    for (const PhotoId& id : selection.checked) {
        // Counts accepted frames, so one that add refuses does not use up a place.
        if (added == MAX_COMPARISON) break;
        if (selection.comparison.add(id)) ++added;
    }
    chrome.status = i18n::Message(text_keys::selected_for_comparison_added_max_comparison_from,
                                    {{"added", count(added)}, {"MAX_COMPARISON", count(MAX_COMPARISON)}});
    return true;
}

// The steps are independent, so several keys can act in one pass. Rejecting runs before clearing
// and still sees the selection; comparing runs last and sees what the others left.
void key_steps::gallery_marks(KavelonApp& app, const GalleryKeys& keys, kavelon_ui::UiContext& ctx) {
    if (keys[Action::GallerySelect]) select(app, ctx);
    if (keys[Action::GallerySelectAll] && app.gallery.gallery) select_all(app);
    if (keys[Action::GalleryGoldenRatio]) app.run_golden_ratio();
    if (keys[Action::GalleryCycleEditFilter]) cycle_edit_filter(app);
    if (keys[Action::GalleryMarkRejected]) mark_rejected(app);
    if (keys[Action::GalleryClearMarks]) clear_marks(app, ctx);
    // Outside the allowed count the key does nothing.
    if (keys[Action::GalleryCompare] && comparable(app.selection.comparison)) app.start_comparison(ctx);
}

}  // namespace kavelon_app
