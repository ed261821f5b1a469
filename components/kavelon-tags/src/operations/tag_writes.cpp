// Filling the catalogue from the tag store and writing changes back.

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/tag_operations.hpp"

namespace kavelon_tags {

namespace {

namespace keys = i18n::keys;

i18n::Message with_error(i18n::Key key, const std::string& error) {
    return i18n::Message(key, {{"error", i18n::Arg::text(error)}});
}

}  // namespace

void TagOperations::attach_backend(std::shared_ptr<TagBackend> backend) {
    backend_ = std::move(backend);
    // A null backend detaches the store. The catalogue stays as it is, and later writes count as
    // successful without storing anything.
    if (!backend_) return;
    auto loaded = backend_->load();
    if (!loaded) {
        host_.set_status(with_error(keys::failed_to_load_tags_error, loaded.error()));
        // Rows that did not load still hold their ids: a new tag must not
        // overwrite one of them.
        raise_counter_from_store();
        return;
    }
    // Filled on the side and moved in at the end, so the current catalogue is replaced only after
    // a successful load.
    TagCatalog filled;
    // Both counters go into the new catalogue, this one and the store's highest number below,
    // because ids handed out in this run and ids already stored must both stay taken.
    filled.raise_id_counter(catalog_.id_counter());
    for (const Tag& tag : loaded->tags) filled.restore(tag);
    for (const auto& [photo, tag] : loaded->assignments) filled.restore_assignment(photo, tag);
    filled.raise_id_counter(loaded->highest_tag_number);
    // The revision goes on from the old catalogue's instead of starting over, so replaced content
    // does not pass for a revision seen before.
    filled.continue_after(catalog_.revision());
    catalog_ = std::move(filled);
}

void TagOperations::raise_counter_from_store() {
    if (!backend_) return;
    // Having no backend or failing to read the number leaves the counter alone and shows no error.
    if (const auto highest = backend_->highest_tag_number()) catalog_.raise_id_counter(*highest);
}

bool TagOperations::persist_tag(const Tag& tag) {
    if (!backend_) return true;
    const auto done = backend_->upsert_tag(tag);
    if (!done) host_.set_status(with_error(keys::failed_to_save_the_tag_error, done.error()));
    return done.has_value();
}

bool TagOperations::persist_assignment(std::span<const PhotoId> photos, std::span<const TagId> tags) {
    const bool written = write_pairs(&TagBackend::assign, keys::failed_to_save_the_tag_error, photos, tags);
    // Done even after a failed write, since callers have already put the tags on these frames in
    // the catalogue.
    host_.remember_photo_keys(photos);
    return written;
}

bool TagOperations::persist_unassignment(std::span<const PhotoId> photos, std::span<const TagId> tags) {
    const bool written =
        write_pairs(&TagBackend::unassign, keys::failed_to_clear_the_tag_error, photos, tags);
    // Callers take the tags off in the catalogue before this, so the check for unused keys comes
    // after the change, whether or not it was stored.
    host_.forget_unused_photo_keys(photos);
    return written;
}

// Assigning and unassigning differ only in the backend method and the error text, so both come in
// as arguments and the handling of a missing backend or a failure is shared.
bool TagOperations::write_pairs(PairWrite write, i18n::Key failure, std::span<const PhotoId> photos,
                                std::span<const TagId> tags) {
    if (!backend_) return true;
    const auto done = ((*backend_).*write)(photos, tags);
    if (!done) host_.set_status(with_error(failure, done.error()));
    return done.has_value();
}

}  // namespace kavelon_tags
