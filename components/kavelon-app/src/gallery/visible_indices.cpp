// The visible order as the application's state gives it.

#include "kavelon_app/app.hpp"
#include "kavelon_app/gallery/visible_order.hpp"

namespace kavelon_app {

std::vector<std::size_t> KavelonApp::visible_indices() const {
    if (!gallery.gallery) return {};
    const auto& marks = catalogue.marks.panel();
    VisibleFilters filters;
    filters.review_open = marks.review_open;
    filters.marks = &marks.queue;
    std::optional<std::set<PhotoId>> tagged;
    if (!gallery.tag_filter.empty()) {
        const std::vector<kavelon_domain::TagId> chosen(gallery.tag_filter.begin(), gallery.tag_filter.end());
        tagged = catalogue.tags.catalog().photos_with_all(chosen);
        filters.tagged = &*tagged;
    }
    filters.hide_marked = chrome.general.hide_rejected && !viewer.open_index;
    filters.edited = gallery.ui.edited;
    filters.is_edited = [this](const PhotoId& id) { return catalogue.edits.is_edited(id); };
    filters.viewer_index = viewer.open_index;
    filters.query = gallery.search.query();
    if (gallery.ui.period) filters.period_days = gallery.ui.period->day_bounds();
    filters.orientation = gallery.ui.orientation;
    return visible_order(*gallery.gallery, filters);
}

}  // namespace kavelon_app
