#pragma once
// The viewer's preview textures of the last few frames, one per photo, so
// that paging back shows a frame at once. The least recently used photo
// goes when more than `capacity` are held; its texture is freed once no one
// else holds it. UI thread only.

#include <cstddef>
#include <deque>
#include <optional>
#include <unordered_map>

#include "kavelon_app/viewer/shared_texture.hpp"
#include "kavelon_domain/ids.hpp"

namespace kavelon_app::preview {

using kavelon_domain::PhotoId;

inline constexpr std::size_t PREVIEW_CACHE_CAPACITY = 4;

class PreviewCache {
public:
    explicit PreviewCache(std::size_t capacity = PREVIEW_CACHE_CAPACITY) : capacity_(capacity) {}

    // A hit makes the photo the most recently used.
    [[nodiscard]] SharedTexture get(const PhotoId& id);
    // Stores (replacing the photo's old texture) and gives the photo it
    // pushed out, if any.
    std::optional<PhotoId> insert(const PhotoId& id, SharedTexture texture);
    void remove(const PhotoId& id);
    void clear();

    // Looks without touching the order.
    [[nodiscard]] bool contains(const PhotoId& id) const { return entries_.contains(id); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Least recently used first.
    [[nodiscard]] const std::deque<PhotoId>& order() const { return order_; }

private:
    void touch(const PhotoId& id);

    std::deque<PhotoId> order_;
    std::unordered_map<PhotoId, SharedTexture> entries_;
    std::size_t capacity_;
};

}  // namespace kavelon_app::preview
