// What the views read of the tag catalogue.

#include <algorithm>
#include <span>

#include "kavelon_tags/name_key.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_tags {

namespace {

template <class Entries>
std::vector<Tag> copies(const Entries& entries) {
    std::vector<Tag> out;
    out.reserve(entries.size());
    for (const auto* e : entries) out.push_back(e->tag);
    return out;
}

// Needs the set sorted by id, as add_to keeps it.
bool holds(const std::vector<TagId>& set, const TagId& id) {
    return std::binary_search(set.begin(), set.end(), id);
}

}  // namespace

// The pointers lead into entries_, so they must be used before the catalogue changes.
std::vector<const TagCatalog::Entry*> TagCatalog::sorted_by_key() const {
    std::vector<const Entry*> out;
    out.reserve(entries_.size());
    for (const auto& [id, e] : entries_) out.push_back(&e);
    std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->key < b->key; });
    return out;
}

// Starts from the key order and sorts stably, so tags with equal sort_order stay in name order.
std::vector<const TagCatalog::Entry*> TagCatalog::sorted_by_order() const {
    std::vector<const Entry*> out = sorted_by_key();
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry* a, const Entry* b) { return a->tag.sort_order < b->tag.sort_order; });
    return out;
}

std::vector<Tag> TagCatalog::tags() const { return copies(sorted_by_key()); }

std::vector<Tag> TagCatalog::tags_by_order() const { return copies(sorted_by_order()); }

std::vector<Tag> TagCatalog::tags_for(const PhotoId& photo) const {
    const auto found = assignments_.find(photo);
    if (found == assignments_.end()) return {};
    // A photo carries a handful of tags: they are ordered on the stack.
    constexpr std::size_t kInline = 16;
    // Up to 16 tags fit here without an allocation; from 17 on, picked points into heap_picked
    // instead.
    const Entry* inline_picked[kInline];
    std::vector<const Entry*> heap_picked;
    const Entry** picked = inline_picked;
    if (found->second.size() > kInline) {
        heap_picked.resize(found->second.size());
        picked = heap_picked.data();
    }
    std::size_t count = 0;
    for (const TagId& id : found->second) {
        // An id without an entry is skipped, so count may end up below the size of the set.
        if (const auto e = entries_.find(id); e != entries_.end()) picked[count++] = &e->second;
    }
    std::sort(picked, picked + count, [](const Entry* a, const Entry* b) { return a->key < b->key; });
    // The tags are copied out while the array behind picked still exists.
    return copies(std::span<const Entry* const>(picked, count));
}

std::optional<Tag> TagCatalog::get(const TagId& id) const {
    const auto e = entries_.find(id);
    if (e == entries_.end()) return std::nullopt;
    return e->second.tag;
}

// Ignores letter case but does not trim, so surrounding white space makes it a different name.
std::optional<Tag> TagCatalog::find_by_name(std::string_view name) const {
    const auto id = ids_by_key_.find(name_key(name));
    if (id == ids_by_key_.end()) return std::nullopt;
    return get(id->second);
}

// An assignment alone is not enough: the tag must also still be in the catalogue.
bool TagCatalog::carries(const PhotoId& photo, const TagId& tag) const {
    const auto found = assignments_.find(photo);
    return found != assignments_.end() && holds(found->second, tag) && entries_.contains(tag);
}

std::vector<PhotoId> TagCatalog::photos_with(const TagId& tag) const {
    std::vector<PhotoId> out;
    for (const auto& [photo, set] : assignments_) {
        if (holds(set, tag)) out.push_back(photo);
    }
    // Sorted by photo id, so the result does not depend on the order in which assignments_ is
    // walked.
    std::sort(out.begin(), out.end());
    return out;
}

std::set<PhotoId> TagCatalog::photos_with_all(std::span<const TagId> tags) const {
    std::set<PhotoId> out;
    // all_of is true for an empty list, so without this check asking for no tags would return
    // every assigned photo.
    if (tags.empty()) return out;
    for (const auto& [photo, set] : assignments_) {
        if (std::all_of(tags.begin(), tags.end(), [&](const TagId& id) { return holds(set, id); })) {
            out.insert(photo);
        }
    }
    return out;
}

// Takes each entry as a tagged photo without looking at its set, which is why assign and unassign
// drop empty sets.
std::set<PhotoId> TagCatalog::assigned_photos() const {
    std::set<PhotoId> out;
    for (const auto& [photo, set] : assignments_) out.insert(photo);
    return out;
}

// With except given, a name held by that very tag counts as free; without it, any holder makes the
// name taken.
bool TagCatalog::is_name_taken(std::string_view name, const std::optional<TagId>& except) const {
    const auto id = ids_by_key_.find(name_key(name));
    return id != ids_by_key_.end() && (!except || id->second != *except);
}

}  // namespace kavelon_tags
