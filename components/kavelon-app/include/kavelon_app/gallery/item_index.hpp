#pragma once
// Finds a gallery item by photo id without a scan per look-up. It checks
// each answer against the gallery and rebuilds itself when the items were
// re-sorted or lost some, so it never answers a stale position. A new
// gallery may reuse the old one's storage: clear it when one is installed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavelon_gallery/gallery.hpp"

namespace kavelon_app {

class ItemIndex {
public:
    // The first item with this id. Const: the index is a cache.
    std::optional<std::size_t> find(const kavelon_gallery::Gallery& gallery,
                                    const kavelon_domain::PhotoId& id) const;
    // One flag per item: whether its id is among `ids`.
    std::vector<bool> flags(const kavelon_gallery::Gallery& gallery,
                            std::span<const kavelon_domain::PhotoId> ids) const;
    void clear() { *this = ItemIndex{}; }

private:
    // Open addressing over the ids' hashes: a look-up touches one slot and
    // the item it names, never a node or a copy of the id.
    struct Slot {
        std::uint32_t check = 0;     // high half of the id's hash
        std::uint32_t position = 0;  // item position + 1; 0: empty
    };

    void rebuild(const kavelon_gallery::Gallery& gallery) const;
    std::optional<std::size_t> probe(const kavelon_gallery::Gallery& gallery,
                                     const kavelon_domain::PhotoId& id, std::uint64_t hash) const;

    mutable std::vector<Slot> slots_;
    mutable const kavelon_gallery::GalleryItem* data_ = nullptr;
    mutable std::size_t size_ = 0;
};

}  // namespace kavelon_app
