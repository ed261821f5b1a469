#include "kavelon_app/gallery/item_index.hpp"

namespace kavelon_app {

std::optional<std::size_t> ItemIndex::find(const kavelon_gallery::Gallery& gallery,
                                           const kavelon_domain::PhotoId& id) {
    const auto& items = gallery.items;
    if (items.data() != data_ || items.size() != size_) rebuild(gallery);
    auto found = positions_.find(id);
    if (found == positions_.end()) return std::nullopt;
    if (items[found->second].id == id) return found->second;
    // Same items in another order: ids never change in place, so one
    // rebuild answers for certain.
    rebuild(gallery);
    found = positions_.find(id);
    if (found == positions_.end()) return std::nullopt;
    return found->second;
}

void ItemIndex::rebuild(const kavelon_gallery::Gallery& gallery) {
    positions_.clear();
    positions_.reserve(gallery.items.size());
    for (std::size_t i = 0; i < gallery.items.size(); ++i) positions_.try_emplace(gallery.items[i].id, i);
    data_ = gallery.items.data();
    size_ = gallery.items.size();
}

}  // namespace kavelon_app
