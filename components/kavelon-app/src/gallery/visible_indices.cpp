// The visible order as the application's state gives it.

#include "kavelon_app/app.hpp"
#include "kavelon_app/gallery/visible_order.hpp"

namespace kavelon_app {

// Gathers what the order depends on and hands it to the cache together with the way to compute it.
// Whatever compute_visible_indices reads must be reflected in these inputs, or a change to it
// could leave a stale order in use.
std::vector<std::size_t> KavelonApp::visible_indices() const {
    if (!gallery.gallery) return {};
    const kavelon_gallery::Gallery& shown = *gallery.gallery;
    const auto& marks = catalogue.marks.panel();
    VisibleOrderInputs inputs;
    inputs.items = shown.items.data();
    inputs.count = shown.items.size();
    inputs.sort = gallery.sort;
    inputs.review_open = marks.review_open;
    // Marked frames are not hidden while the viewer is open; compute_visible_indices repeats this
    // condition and the two must agree.
    inputs.hide_marked = chrome.general.hide_rejected && !viewer.open_index;
    // Left out when neither filter reads them, so a new mark then does not alter the inputs.
    if (inputs.review_open || inputs.hide_marked) inputs.marked = marks.queue;
    inputs.tag_filter = windows.tag_window.selected;
    inputs.tags_revision = catalogue.tags.catalog().revision();
    inputs.edits_revision = catalogue.edits.revision();
    inputs.viewer_index = viewer.open_index;
    inputs.search = gallery.search;
    inputs.edited = gallery.ui.edited;
    inputs.period = gallery.ui.period;
    inputs.orientation = gallery.ui.orientation;
    return gallery.visible_cache.get(std::move(inputs), [this] { return compute_visible_indices(); });
}

// The marks and the tagged photos become one flag per item through the
// gallery's index, so the pass over the items hashes nothing.
std::vector<std::size_t> KavelonApp::compute_visible_indices() const {
    // Needs a loaded gallery, which visible_indices checks before it passes the callback.
    const kavelon_gallery::Gallery& shown = *gallery.gallery;
    const auto& marks = catalogue.marks.panel();
    VisibleFilters filters;
    filters.review_open = marks.review_open;
    filters.hide_marked = chrome.general.hide_rejected && !viewer.open_index;
    // Declared outside the branch because the filters keep a pointer to it until visible_order
    // returns.
    std::vector<bool> marked;
    // An empty queue leaves the pointer null, which reads as no frame marked: a review then shows
    // nothing and hiding removes nothing.
    if ((filters.review_open || filters.hide_marked) && !marks.queue.empty()) {
        marked = gallery.item_index.flags(shown, marks.queue.ids());
        filters.marked = &marked;
    }
    std::vector<bool> tagged;
    const auto& tag_filter = windows.tag_window.selected;
    // A null pointer means no tag filter, which differs from a filter that no photo meets.
    if (!tag_filter.empty()) {
        tagged = gallery.item_index.flags(shown, gallery.tagged.photos(catalogue.tags.catalog(), tag_filter));
        filters.tagged = &tagged;
    }
    filters.edited = gallery.ui.edited;
    filters.is_edited = [this](const PhotoId& id) { return catalogue.edits.is_edited(id); };
    filters.viewer_index = viewer.open_index;
    filters.query = gallery.search.query();
    if (gallery.ui.period) filters.period_days = gallery.ui.period->day_bounds();
    filters.orientation = gallery.ui.orientation;
    return visible_order(shown, filters);
}

}  // namespace kavelon_app
