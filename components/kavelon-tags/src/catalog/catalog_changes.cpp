// Creating, renaming, recolouring and assigning tags.

#include <algorithm>
#include <limits>

#include "kavelon_tags/name_key.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_tags {

namespace {

constexpr std::uint32_t kLastOrder = std::numeric_limits<std::uint32_t>::max();

std::expected<TagName, TagError> parse_name(std::string_view name) {
    auto parsed = TagName::parse(name);
    if (!parsed) return std::unexpected(TagError::invalid_name(parsed.error()));
    return std::move(*parsed);
}

}  // namespace

// Counts up until an id is free, so ids already in the catalogue are skipped. With the counter at
// 7 the first try is 8, and if that is taken, 9.
TagId TagCatalog::next_id() {
    // Only a store that held "tag-18446744073709551615" gets here with a
    // full counter; wrapping must still never hand out a taken id.
    TagId id;
    do {
        // Unsigned overflow wraps to 0, and the loop then goes on from there.
        ++id_counter_;
        id = TagId::from_counter(id_counter_);
    } while (entries_.contains(id));
    return id;
}

// Writes a whole tag and keeps ids_by_key_ in step with entries_. Renaming "Sea" to "Lake" erases
// the key "sea" before "lake" goes in; otherwise the old name would stay taken. Callers check
// is_name_taken first, because a key held by another tag would be reassigned here without an
// error.
void TagCatalog::put(Tag tag) {
    if (const auto old = entries_.find(tag.id); old != entries_.end()) ids_by_key_.erase(old->second.key);
    std::string key = name_key(tag.name.text());
    ids_by_key_.insert_or_assign(key, tag.id);
    // Copied because tag is moved from in the next statement.
    const TagId id = tag.id;
    entries_.insert_or_assign(id, Entry{std::move(tag), std::move(key)});
    ++revision_;
}

// Both name checks come before next_id, so a refused name does not use up an id.
std::expected<Tag, TagError> TagCatalog::create(std::string_view name, TagColor color) {
    auto parsed = parse_name(name);
    if (!parsed) return std::unexpected(parsed.error());
    if (is_name_taken(parsed->text())) return std::unexpected(TagError::duplicate_name());
    std::uint32_t order = 0;
    if (!entries_.empty()) {
        const auto last = std::max_element(
            entries_.begin(), entries_.end(),
            [](const auto& a, const auto& b) { return a.second.tag.sort_order < b.second.tag.sort_order; });
        const std::uint32_t highest = last->second.tag.sort_order;
        // A new tag goes last: after orders 0, 1 and 4 it gets 5. At the largest value it shares
        // that order instead of wrapping to 0, and sorted_by_order then places the tied tags by
        // name.
        order = highest == kLastOrder ? kLastOrder : highest + 1;
    }
    Tag tag{next_id(), std::move(*parsed), color, order, true};
    put(tag);
    return tag;
}

std::expected<void, TagError> TagCatalog::rename(const TagId& id, std::string_view name) {
    auto parsed = parse_name(name);
    if (!parsed) return std::unexpected(parsed.error());
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::unexpected(TagError::unknown_tag());
    // The tag's own id is excepted, so changing only the letter case of its name is allowed.
    if (is_name_taken(parsed->text(), id)) return std::unexpected(TagError::duplicate_name());
    Tag tag = found->second.tag;
    tag.name = std::move(*parsed);
    put(std::move(tag));
    return {};
}

// Finds a tag for editing in place and raises the revision on the caller's behalf. Use the pointer
// for fields other than the name only: a name changed through it would leave the stored key and
// ids_by_key_ behind.
std::expected<Tag*, TagError> TagCatalog::changed_tag(const TagId& id) {
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::unexpected(TagError::unknown_tag());
    ++revision_;
    return &found->second.tag;
}

std::expected<void, TagError> TagCatalog::recolor(const TagId& id, TagColor color) {
    auto tag = changed_tag(id);
    if (!tag) return std::unexpected(tag.error());
    (*tag)->color = color;
    return {};
}

std::expected<Tag, TagError> TagCatalog::set_exported(const TagId& id, bool exported) {
    auto tag = changed_tag(id);
    if (!tag) return std::unexpected(tag.error());
    (*tag)->exported = exported;
    return **tag;
}

// Keeps the set sorted and free of duplicates, which the binary searches in the queries depend on.
// Returns false when the id was already there.
bool TagCatalog::add_to(TagSet& set, const TagId& id) {
    const auto at = std::lower_bound(set.begin(), set.end(), id);
    if (at != set.end() && *at == id) return false;
    set.insert(at, id);
    return true;
}

void TagCatalog::drop_empty_sets() {
    std::erase_if(assignments_, [](const auto& entry) { return entry.second.empty(); });
}

void TagCatalog::assign(std::span<const PhotoId> photos, std::span<const TagId> tags) {
    for (const PhotoId& photo : photos) {
        // The lookup creates an empty set for a new photo, even if none of the tags turns out to
        // be known. drop_empty_sets below removes such leftovers.
        TagSet& set = assignments_[photo];
        for (const TagId& id : tags) {
            if (entries_.contains(id)) add_to(set, id);
        }
    }
    drop_empty_sets();
    // Raised even when no assignment changed, so a new revision does not prove a difference.
    ++revision_;
}

void TagCatalog::unassign(std::span<const PhotoId> photos, std::span<const TagId> tags) {
    for (const PhotoId& photo : photos) {
        const auto found = assignments_.find(photo);
        // Uses find rather than operator[], so a photo without tags gains no entry here.
        if (found == assignments_.end()) continue;
        std::erase_if(found->second,
                      [&](const TagId& id) { return std::find(tags.begin(), tags.end(), id) != tags.end(); });
    }
    drop_empty_sets();
    ++revision_;
}

}  // namespace kavelon_tags
