/*
 * Keeps textures by photo and drops the least recently used beyond the capacity. entries_ holds
 * the textures and order_ their ids, oldest first; both must change together. Reading a photo also
 * renews it.
 */
#include "kavelon_app/viewer/preview_cache.hpp"

#include <algorithm>

namespace kavelon_app::preview {

SharedTexture PreviewCache::get(const PhotoId& id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    touch(id);
    return it->second;
}

std::optional<PhotoId> PreviewCache::insert(const PhotoId& id, SharedTexture texture) {
    entries_.insert_or_assign(id, std::move(texture));
    touch(id);
    std::optional<PhotoId> evicted;
    while (entries_.size() > capacity_ && !order_.empty()) {
        evicted = std::move(order_.front());
        order_.pop_front();
        entries_.erase(*evicted);
    }
    // The caller uses this id to drop the other data it keeps for that photo.
    return evicted;
}

void PreviewCache::remove(const PhotoId& id) {
    entries_.erase(id);
    std::erase(order_, id);
}

void PreviewCache::clear() {
    entries_.clear();
    order_.clear();
}

void PreviewCache::touch(const PhotoId& id) {
    std::erase(order_, id);
    order_.push_back(id);
}

}  // namespace kavelon_app::preview
