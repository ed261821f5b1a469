#pragma once
// Finds a gallery item by photo id without a scan per look-up. It checks
// each answer against the gallery and rebuilds itself when the items were
// re-sorted or lost some, so it never answers a stale position. A new
// gallery may reuse the old one's storage: clear it when one is installed.

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "kavelon_gallery/gallery.hpp"

namespace kavelon_app {

class ItemIndex {
public:
    // The first item with this id.
    std::optional<std::size_t> find(const kavelon_gallery::Gallery& gallery,
                                    const kavelon_domain::PhotoId& id);
    void clear() { *this = ItemIndex{}; }

private:
    void rebuild(const kavelon_gallery::Gallery& gallery);

    std::unordered_map<kavelon_domain::PhotoId, std::size_t> positions_;
    const kavelon_gallery::GalleryItem* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kavelon_app
