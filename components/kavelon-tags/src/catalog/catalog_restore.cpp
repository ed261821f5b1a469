// Filling the catalogue from the store, and photos found under a new id.

#include <algorithm>

#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_tags {

void TagCatalog::restore(const Tag& tag) {
    if (is_name_taken(tag.name.text())) return;
    if (const auto n = tag.id.counter_number()) raise_id_counter(*n);
    put(tag);
}

void TagCatalog::restore_assignment(const PhotoId& photo, const TagId& tag) {
    if (!entries_.contains(tag)) return;
    TagSet& set = assignments_[photo];
    // The store hands pairs over sorted, so this is nearly always an append.
    if (set.empty() || set.back() < tag) {
        set.push_back(tag);
    } else {
        add_to(set, tag);
    }
    ++revision_;
}

void TagCatalog::rekey_photos(std::span<const PhotoRekey> pairs) {
    for (const auto& [old_id, new_id] : pairs) {
        if (old_id == new_id) continue;
        const auto found = assignments_.find(old_id);
        if (found == assignments_.end()) continue;
        TagSet moved = std::move(found->second);
        assignments_.erase(found);
        TagSet& target = assignments_[new_id];
        for (const TagId& id : moved) add_to(target, id);
        ++revision_;
    }
}

void TagCatalog::raise_id_counter(std::uint64_t highest) { id_counter_ = std::max(id_counter_, highest); }

}  // namespace kavelon_tags
