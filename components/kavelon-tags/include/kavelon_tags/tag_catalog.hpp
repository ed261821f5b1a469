#pragma once
// The user's tags and the tags each photo carries, in memory. The catalogue
// never touches storage: its changes return what changed, and the tag
// operations write that to the store. UI thread only; no lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_tags/tag_error.hpp"

namespace kavelon_tags {

using kavelon_domain::PhotoId;
using kavelon_domain::Tag;
using kavelon_domain::TagColor;
using kavelon_domain::TagId;
using kavelon_domain::TagName;

using PhotoRekey = std::pair<PhotoId, PhotoId>;  // (old id, new id)

// Invariants: name keys are unique; no photo maps to an empty set; a set
// holds only ids of tags the catalogue has.
class TagCatalog {
public:
    // Queries give copies, never references into the catalogue.

    // By name key.
    [[nodiscard]] std::vector<Tag> tags() const;
    // By export order, equal orders by name key.
    [[nodiscard]] std::vector<Tag> tags_by_order() const;
    // The photo's tags by name key; empty for a photo without tags. Cheap
    // enough for every visible frame in every frame drawn.
    [[nodiscard]] std::vector<Tag> tags_for(const PhotoId& photo) const;
    // The ids of the photo's tags, ascending by id text, without copying
    // any tag: for planning thousands of photos at once.
    template <class Visit>
    void visit_tag_ids(const PhotoId& photo, Visit&& visit) const {
        const auto found = assignments_.find(photo);
        if (found == assignments_.end()) return;
        for (const TagId& id : found->second) visit(id);
    }
    [[nodiscard]] std::optional<Tag> get(const TagId& id) const;
    [[nodiscard]] bool contains(const TagId& id) const { return entries_.contains(id); }
    // The tag whose name key equals that of `name`.
    [[nodiscard]] std::optional<Tag> find_by_name(std::string_view name) const;
    [[nodiscard]] bool carries(const PhotoId& photo, const TagId& tag) const;
    // Ascending by id text.
    [[nodiscard]] std::vector<PhotoId> photos_with(const TagId& tag) const;
    // The photos that carry every given tag; none for an empty list.
    [[nodiscard]] std::set<PhotoId> photos_with_all(std::span<const TagId> tags) const;
    [[nodiscard]] std::set<PhotoId> assigned_photos() const;
    // Another tag than `except` has the name key of `name`.
    [[nodiscard]] bool is_name_taken(std::string_view name, const std::optional<TagId>& except = {}) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // The number of the last id issued, or the highest number seen.
    [[nodiscard]] std::uint64_t id_counter() const { return id_counter_; }
    // Grows with every change, so a view can keep what it derived from the
    // catalogue until this moves.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    // A catalogue that replaces another goes on past the other's revision,
    // so what a view derived from the old one never looks current.
    void continue_after(std::uint64_t earlier_revision) {
        revision_ = std::max(revision_, earlier_revision) + 1;
    }

    // Changes. Each returned list of tags is what the store must be told,
    // each tag as it now stands, in export order.

    // A new "tag-{n}" id, placed after every other tag, exported.
    std::expected<Tag, TagError> create(std::string_view name, TagColor color);
    std::expected<void, TagError> rename(const TagId& id, std::string_view name);
    std::expected<void, TagError> recolor(const TagId& id, TagColor color);
    std::expected<Tag, TagError> set_exported(const TagId& id, bool exported);
    // The remaining tags are renumbered 0, 1, 2, ...; an unknown id only
    // renumbers.
    std::vector<Tag> delete_tag(const TagId& id);
    // Exchanges the tag with the one `step` places away; out of range: none.
    std::vector<Tag> move_tag(const TagId& id, std::int64_t step);
    // Moves the tag to `position` (at most the last), shifting those between.
    std::vector<Tag> move_tag_to(const TagId& id, std::size_t position);
    // The i-th tag of the list (by id) gets order i; ids the catalogue does
    // not hold are passed over.
    std::vector<Tag> apply_order(std::span<const Tag> ordered);
    // Unknown tag ids are skipped.
    void assign(std::span<const PhotoId> photos, std::span<const TagId> tags);
    void unassign(std::span<const PhotoId> photos, std::span<const TagId> tags);

    // Filling from the store: a tag whose name key is taken is dropped, and
    // so are later assignments of tags the catalogue does not hold.
    void restore(const Tag& tag);
    void restore_assignment(const PhotoId& photo, const TagId& tag);
    // Moves each old photo's tags onto its new id, pairs in order.
    void rekey_photos(std::span<const PhotoRekey> pairs);
    // Ids up to `highest` are never issued: the store holds or once held
    // them.
    void raise_id_counter(std::uint64_t highest);

private:
    struct Entry {
        Tag tag;
        std::string key;  // name key
    };
    using TagSet = std::vector<TagId>;  // ascending by id text, never empty

    std::vector<const Entry*> sorted_by_key() const;
    std::vector<const Entry*> sorted_by_order() const;
    TagId next_id();
    // The tag about to change, or UnknownTag.
    std::expected<Tag*, TagError> changed_tag(const TagId& id);
    void put(Tag tag);
    void drop_empty_sets();
    static bool add_to(TagSet& set, const TagId& id);

    std::unordered_map<TagId, Entry> entries_;
    std::unordered_map<std::string, TagId> ids_by_key_;
    std::unordered_map<PhotoId, TagSet> assignments_;
    std::uint64_t id_counter_ = 0;
    std::uint64_t revision_ = 0;
};

}  // namespace kavelon_tags
