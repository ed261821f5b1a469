#include "kavelon_app/gallery/item_index.hpp"

#include <bit>
#include <functional>
#include <string_view>

namespace kavelon_app {

namespace {

std::uint64_t hash_of(const kavelon_domain::PhotoId& id) { return std::hash<std::string_view>{}(id.view()); }

std::uint32_t check_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

std::optional<std::size_t> ItemIndex::find(const kavelon_gallery::Gallery& gallery,
                                           const kavelon_domain::PhotoId& id) const {
    const auto& items = gallery.items;
    if (items.data() != data_ || items.size() != size_) rebuild(gallery);
    if (items.empty()) return std::nullopt;
    const std::uint64_t hash = hash_of(id);
    if (auto found = probe(gallery, id, hash)) return found;
    // Not where the index put it: the items moved. Ids never change in
    // place, so one rebuild answers for certain.
    rebuild(gallery);
    return probe(gallery, id, hash);
}

// Every slot whose check matches is compared with its item, so a slot that
// names a moved item is passed over rather than believed.
std::optional<std::size_t> ItemIndex::probe(const kavelon_gallery::Gallery& gallery,
                                            const kavelon_domain::PhotoId& id, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t check = check_of(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.position == 0) return std::nullopt;
        const std::size_t position = slot.position - 1;
        if (slot.check == check && position < gallery.items.size() && gallery.items[position].id == id) {
            return position;
        }
    }
}

std::vector<bool> ItemIndex::flags(const kavelon_gallery::Gallery& gallery,
                                   std::span<const kavelon_domain::PhotoId> ids) const {
    std::vector<bool> out(gallery.items.size(), false);
    for (const auto& id : ids) {
        if (const auto at = find(gallery, id)) out[*at] = true;
    }
    return out;
}

void ItemIndex::rebuild(const kavelon_gallery::Gallery& gallery) const {
    const auto& items = gallery.items;
    // At most half full, so a probe ends soon at an empty slot.
    slots_.assign(std::bit_ceil(items.size() * 2 + 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::uint64_t hash = hash_of(items[i].id);
        std::size_t at = hash & mask;
        while (slots_[at].position != 0) at = (at + 1) & mask;
        slots_[at] = Slot{check_of(hash), static_cast<std::uint32_t>(i + 1)};
    }
    data_ = items.data();
    size_ = items.size();
}

}  // namespace kavelon_app
