#pragma once
// Which frames of the gallery the user sees, and in which order: every
// filter of the gallery in one pass, then the orientation grouping. The
// grid, the viewer's paging, the keys and the bars all read this one order.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kavelon_domain/photo_query.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_settings/gallery_ui.hpp"

namespace kavelon_app {

using kavelon_domain::PhotoId;

// The flags hold one entry per gallery item.
struct VisibleFilters {
    // While the deletion review is open only the marked frames show, and
    // nothing else is asked.
    bool review_open = false;
    const std::vector<bool>* marked = nullptr;  // for deletion; none: nothing marked
    // Carrying every tag of the tag filter; none: no tag filter.
    const std::vector<bool>* tagged = nullptr;
    bool hide_marked = false;
    kavelon_settings::EditedFilter edited = kavelon_settings::EditedFilter::All;
    std::function<bool(const PhotoId&)> is_edited;
    // Exempt from the search and the period, not from the rest.
    std::optional<std::size_t> viewer_index;
    kavelon_domain::PhotoQuery query;
    std::optional<std::pair<std::int64_t, std::int64_t>> period_days;  // first, last
    kavelon_settings::OrientationFilter orientation = kavelon_settings::OrientationFilter::None;
};

// Indices into `gallery.items`, without duplicates.
[[nodiscard]] std::vector<std::size_t> visible_order(const kavelon_gallery::Gallery& gallery,
                                                     const VisibleFilters& filters);

// Tall frames first (portrait) or last (landscape), each group keeping its
// order; a frame of unknown size is not tall. None leaves the order.
void order_visible_by_orientation(std::vector<std::size_t>& order,
                                  std::span<const kavelon_gallery::GalleryItem> items,
                                  kavelon_settings::OrientationFilter mode);

}  // namespace kavelon_app
