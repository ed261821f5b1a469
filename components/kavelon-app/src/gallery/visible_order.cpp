/*
 * Turns the gallery's items and the current filters into the list of item indices to show. A
 * review returns the marked frames alone; otherwise each item must pass the tag, mark and edit
 * checks and then the search and period, which the frame open in the viewer is spared. The
 * survivors keep the gallery's order until the orientation step moves one shape to the front.
 */
#include "kavelon_app/gallery/visible_order.hpp"

#include <algorithm>

namespace kavelon_app {

namespace {

using kavelon_settings::EditedFilter;
using kavelon_settings::OrientationFilter;

// Square frames and those without dimensions count as not tall.
bool is_tall(const kavelon_gallery::GalleryItem& item) {
    return item.dimensions && item.dimensions->second > item.dimensions->first;
}

bool flagged(const std::vector<bool>* flags, std::size_t i) {
    return flags != nullptr && i < flags->size() && (*flags)[i];
}

std::vector<std::size_t> marked_only(std::size_t items, const std::vector<bool>* marked) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < items; ++i) {
        if (flagged(marked, i)) order.push_back(i);
    }
    return order;
}

// The checks that even the viewer frame must pass.
bool passes_hard_filters(const VisibleFilters& f, std::size_t i, const PhotoId& id) {
    // With a tag filter set, an index past the end of the flags fails.
    if (f.tagged != nullptr && !flagged(f.tagged, i)) return false;
    if (f.hide_marked && flagged(f.marked, i)) return false;
    if (f.edited == EditedFilter::All) return true;
    const bool edited_frame = f.is_edited && f.is_edited(id);
    // Edited wants true and the remaining mode false; without an is_edited callback a frame counts
    // as unedited.
    return edited_frame == (f.edited == EditedFilter::Edited);
}

}  // namespace

std::vector<std::size_t> visible_order(const kavelon_gallery::Gallery& gallery,
                                       const VisibleFilters& filters) {
    if (filters.review_open) return marked_only(gallery.items.size(), filters.marked);
    const kavelon_domain::PhotoQuery& query = filters.query;
    const bool searching = !query.words.empty() || query.from || query.to || filters.period_days;
    std::vector<std::size_t> order;
    order.reserve(gallery.items.size());
    for (std::size_t i = 0; i < gallery.items.size(); ++i) {
        const auto& item = gallery.items[i];
        if (!passes_hard_filters(filters, i, item.id)) continue;
        // With no viewer open the optional is empty and differs from every index, so the search
        // applies to all frames.
        if (searching && filters.viewer_index != i) {
            if (!query.matches_name(item.name)) continue;
            const std::int64_t day = item.taken_at.timestamp.unix_day();
            if (!query.matches_day(day)) continue;
            // Both end days belong to the period.
            if (filters.period_days &&
                (day < filters.period_days->first || day > filters.period_days->second)) {
                continue;
            }
        }
        order.push_back(i);
    }
    order_visible_by_orientation(order, gallery.items, filters.orientation);
    return order;
}

// Each index in order must lie inside items.
void order_visible_by_orientation(std::vector<std::size_t>& order,
                                  std::span<const kavelon_gallery::GalleryItem> items,
                                  OrientationFilter mode) {
    if (mode == OrientationFilter::None) return;
    const bool tall_first = mode == OrientationFilter::Portrait;
    // Stable, so each part keeps its order: if 1 and 3 of 0 to 3 are tall, portrait gives 1, 3, 0,
    // 2 and the other mode 0, 2, 1, 3.
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t i) { return is_tall(items[i]) == tall_first; });
}

}  // namespace kavelon_app
