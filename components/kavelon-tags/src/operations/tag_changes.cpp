// Creating, renaming, recolouring, ordering and deleting tags.

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/tag_operations.hpp"

namespace kavelon_tags {

// written can only be lowered here: a failed write makes it false, and a false passed in stays
// false. When the catalogue refuses the tag, nothing is written and the flag is left as it was.
std::expected<Tag, TagError> TagOperations::create_and_persist(std::string_view name, TagColor color,
                                                               bool& written) {
    // A restored backup may hold higher ids than this run has seen.
    raise_counter_from_store();
    auto tag = catalog_.create(name, color);
    if (tag) written = persist_tag(*tag) && written;
    return tag;
}

std::expected<Tag, TagError> TagOperations::create_tag(std::string_view name, TagColor color) {
    bool written = true;
    // The flag is not passed on: a tag that could not be stored is still returned, with the error
    // shown in the status line.
    return create_and_persist(name, color, written);
}

std::expected<void, TagError> TagOperations::rename_tag(const TagId& id, std::string_view name) {
    if (auto renamed = catalog_.rename(id, name); !renamed) return renamed;
    // Read back after the change, so the store gets the tag as the catalogue now holds it. A
    // failed write shows in the status line, not in the returned value.
    if (const auto tag = catalog_.get(id)) persist_tag(*tag);
    return {};
}

void TagOperations::recolor_tag(const TagId& id, TagColor color) {
    (void)catalog_.recolor(id, color);
    if (const auto tag = catalog_.get(id)) persist_tag(*tag);
}

void TagOperations::set_tag_exported(const TagId& id, bool exported) {
    if (const auto tag = catalog_.set_exported(id, exported)) persist_tag(*tag);
}

void TagOperations::move_tag(const TagId& id, std::int64_t step) {
    // The catalogue returns the tags to be stored after the move; when it returns none, nothing is
    // written.
    for (const Tag& tag : catalog_.move_tag(id, step)) persist_tag(tag);
}

void TagOperations::move_tag_to(const TagId& id, std::size_t position) {
    for (const Tag& tag : catalog_.move_tag_to(id, position)) persist_tag(tag);
}

void TagOperations::delete_tag(const TagId& id) {
    // Read before the deletion, because afterwards the catalogue can no longer tell which frames
    // carried the tag. The last step needs them to drop photo keys no longer in use.
    const std::vector<PhotoId> carriers = catalog_.photos_with(id);
    const std::vector<Tag> renumbered = catalog_.delete_tag(id);
    host_.tag_deleted(id);
    if (backend_) {
        if (const auto done = backend_->delete_tag(id); !done) {
            host_.set_status(i18n::Message(i18n::keys::failed_to_delete_the_tag_error,
                                             {{"error", i18n::Arg::text(done.error())}}));
        }
    }
    // A failed delete in the store does not stop the work: the catalogue has already renumbered
    // these tags, so their new state is written regardless.
    for (const Tag& tag : renumbered) persist_tag(tag);
    host_.forget_unused_photo_keys(carriers);
}

}  // namespace kavelon_tags
