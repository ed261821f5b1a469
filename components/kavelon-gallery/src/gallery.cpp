/*
 * Keeps a gallery's derived lists in step with its items. from_items and remove go through
 * rebuild, which sorts first because the day groups and series are computed from the sorted list.
 * recompute_similarity suffices when the order is unchanged.
 */
#include "kavelon_gallery/gallery.hpp"

#include <algorithm>
#include <utility>

namespace kavelon_gallery {
namespace {

// Items without a hash keep an empty entry, so a position here is also the item's position.
std::vector<std::optional<kavelon_domain::PerceptualHash>> hashes_of(const std::vector<GalleryItem>& items) {
    std::vector<std::optional<kavelon_domain::PerceptualHash>> out;
    out.reserve(items.size());
    for (const GalleryItem& item : items) out.push_back(item.hash);
    return out;
}

}  // namespace

Gallery Gallery::from_items(std::vector<GalleryItem> items, kavelon_domain::SortSpec sort) {
    Gallery gallery;
    gallery.items = std::move(items);
    gallery.sort = sort;
    gallery.rebuild();
    return gallery;
}

void Gallery::rebuild() {
    kavelon_domain::sort::sort_entries(items, sort);
    day_groups = kavelon_domain::sort::group_by_day(items);
    recompute_similarity();
}

void Gallery::recompute_similarity() {
    if (!similarity_threshold) {
        similar.clear();
        return;
    }
    similar = kavelon_domain::similar::group_similar(hashes_of(items), *similarity_threshold);
}

std::vector<kavelon_domain::GoldenSelection> Gallery::golden_selections() const {
    // With highlighting off there is no threshold, so selections use the default of 10.
    return kavelon_domain::golden::golden_selections_with(
        hashes_of(items), similarity_threshold.value_or(DEFAULT_SIMILARITY_DISTANCE), golden_mode);
}

void Gallery::remove(const PhotoId& id) {
    if (std::erase_if(items, [&](const GalleryItem& item) { return item.id == id; }) > 0) {
        rebuild();
    }
}

}  // namespace kavelon_gallery
