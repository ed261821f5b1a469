#include "kavelon_app/gallery/visible_order.hpp"

#include <algorithm>
#include <unordered_set>

namespace kavelon_app {

namespace {

using kavelon_settings::EditedFilter;
using kavelon_settings::OrientationFilter;

bool is_tall(const kavelon_gallery::GalleryItem& item) {
    return item.dimensions && item.dimensions->second > item.dimensions->first;
}

std::vector<std::size_t> marked_only(const kavelon_gallery::Gallery& gallery,
                                     const kavelon_domain::DeletionQueue* marks) {
    std::vector<std::size_t> order;
    if (marks == nullptr || marks->empty()) return order;
    for (std::size_t i = 0; i < gallery.items.size(); ++i) {
        if (marks->contains(gallery.items[i].id)) order.push_back(i);
    }
    return order;
}

// The checks that even the viewer frame must pass.
struct HardFilters {
    std::optional<std::unordered_set<PhotoId>> tagged;
    const kavelon_domain::DeletionQueue* hidden = nullptr;
    EditedFilter edited = EditedFilter::All;
    const std::function<bool(const PhotoId&)>* is_edited = nullptr;

    bool keep(const PhotoId& id) const {
        if (tagged && !tagged->contains(id)) return false;
        if (hidden != nullptr && hidden->contains(id)) return false;
        if (edited == EditedFilter::All) return true;
        const bool edited_frame = *is_edited && (*is_edited)(id);
        return edited_frame == (edited == EditedFilter::Edited);
    }
};

}  // namespace

std::vector<std::size_t> visible_order(const kavelon_gallery::Gallery& gallery,
                                       const VisibleFilters& filters) {
    if (filters.review_open) return marked_only(gallery, filters.marks);
    HardFilters hard;
    // One hash set per call: the catalogue's set is ordered, and looking
    // every frame up in it would cost a tree walk of string comparisons.
    if (filters.tagged != nullptr) hard.tagged.emplace(filters.tagged->begin(), filters.tagged->end());
    if (filters.hide_marked && filters.marks != nullptr && !filters.marks->empty())
        hard.hidden = filters.marks;
    hard.edited = filters.edited;
    hard.is_edited = &filters.is_edited;

    const kavelon_domain::PhotoQuery& query = filters.query;
    const bool searching = !query.words.empty() || query.from || query.to || filters.period_days;
    std::vector<std::size_t> order;
    order.reserve(gallery.items.size());
    for (std::size_t i = 0; i < gallery.items.size(); ++i) {
        const auto& item = gallery.items[i];
        if (!hard.keep(item.id)) continue;
        if (searching && filters.viewer_index != i) {
            if (!query.matches_name(item.name)) continue;
            const std::int64_t day = item.taken_at.timestamp.unix_day();
            if (!query.matches_day(day)) continue;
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

void order_visible_by_orientation(std::vector<std::size_t>& order,
                                  std::span<const kavelon_gallery::GalleryItem> items,
                                  OrientationFilter mode) {
    if (mode == OrientationFilter::None) return;
    const bool tall_first = mode == OrientationFilter::Portrait;
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t i) { return is_tall(items[i]) == tall_first; });
}

}  // namespace kavelon_app
