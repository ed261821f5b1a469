#pragma once
// The application's tag operations: each changes the catalogue, writes the
// change to the tag store at once and reports in the status line. A failed
// write never undoes the change in memory; its failure text is what the
// status line keeps, also when the operation would report a success after
// it. UI thread only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "kavelon_domain/selection.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_tags/status_line.hpp"
#include "kavelon_tags/tag_backend.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_tags {

// What the tag operations need of the application around them.
class TagHost : public StatusLine {
public:
    // Keeps the photos' fingerprints, so a photo found later under another
    // id keeps its tags.
    virtual void remember_photo_keys(std::span<const PhotoId> photos) = 0;
    // Drops the fingerprints of those photos that now carry no tag and have
    // no stored edit.
    virtual void forget_unused_photo_keys(std::span<const PhotoId> photos) = 0;
    // The tag is gone: it leaves the gallery's tag filter.
    virtual void tag_deleted(const TagId& id) = 0;
};

class TagOperations {
public:
    explicit TagOperations(TagHost& host) : host_(host) {}

    [[nodiscard]] const TagCatalog& catalog() const { return catalog_; }
    [[nodiscard]] bool has_backend() const { return backend_ != nullptr; }

    // Replaces any earlier backend and fills the catalogue from it; on
    // failure the catalogue stays as it was.
    void attach_backend(std::shared_ptr<TagBackend> backend);

    std::expected<Tag, TagError> create_tag(std::string_view name, TagColor color);
    std::expected<void, TagError> rename_tag(const TagId& id, std::string_view name);
    void recolor_tag(const TagId& id, TagColor color);
    void set_tag_exported(const TagId& id, bool exported);
    void delete_tag(const TagId& id);
    void move_tag(const TagId& id, std::int64_t step);
    void move_tag_to(const TagId& id, std::size_t position);

    // The writes; each answers false when the store refused it (the status
    // line then says so). Without a backend nothing is written.
    bool persist_tag(const Tag& tag);
    bool persist_assignment(std::span<const PhotoId> photos, std::span<const TagId> tags);
    bool persist_unassignment(std::span<const PhotoId> photos, std::span<const TagId> tags);

    // Assigns and writes, with no status on success (a tag dropped on
    // frames); false when the write was refused.
    bool assign(std::span<const PhotoId> photos, std::span<const TagId> tags);
    [[nodiscard]] bool tag_assigned(const PhotoId& photo, const TagId& tag) const {
        return catalog_.carries(photo, tag);
    }
    // The frames marked for tagging by id text, else the comparison set in
    // its order.
    [[nodiscard]] static std::vector<PhotoId> tag_target_ids(const std::set<PhotoId>& checked,
                                                             const kavelon_domain::Selection& selection);
    // One frame, from its menu.
    void toggle_tag_on(const PhotoId& photo, const TagId& tag);
    // All targets (from `tag_target_ids`): assigned when one lacks it, else
    // cleared from all.
    void toggle_tag_on_selection(const TagId& tag, std::span<const PhotoId> targets);
    // A typed name: an existing tag of that name key is reused with its own
    // colour, otherwise created in `color`.
    void create_tag_on_frame(const PhotoId& photo, std::string_view name, TagColor color);
    // After the store moved the rows of recognised photos to their new ids.
    void rekey_photos(std::span<const PhotoRekey> pairs) { catalog_.rekey_photos(pairs); }

private:
    using PairWrite = std::expected<void, std::string> (TagBackend::*)(std::span<const PhotoId>,
                                                                       std::span<const TagId>);
    bool write_pairs(PairWrite write, i18n::Key failure, std::span<const PhotoId> photos,
                     std::span<const TagId> tags);
    void raise_counter_from_store();
    std::expected<Tag, TagError> create_and_persist(std::string_view name, TagColor color, bool& written);

    TagHost& host_;
    TagCatalog catalog_;
    std::shared_ptr<TagBackend> backend_;
};

}  // namespace kavelon_tags
