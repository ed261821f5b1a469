/*
 * Keeps recipes in the backend, each tied to the version its file has when it is saved, and reads
 * them back only while that version still matches. persist_recipes saves or removes rows and then
 * refreshes the marker of each frame from what the store now holds. Failures do not stop the loop;
 * they come back as a message for the user.
 */
#include "kavelon_edit/recipes/stored_edits.hpp"

#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_edit {

namespace {

namespace keys = i18n::keys;

i18n::Message save_failed(const std::string& error) {
    return i18n::Message(keys::failed_to_save_the_edits_error, {{"error", i18n::Arg::text(error)}});
}

i18n::Message version_unreadable(const std::filesystem::path& path) {
    return i18n::Message(
        keys::edits_not_saved_the_version_of_arg0,
        {{"arg0", i18n::Arg::text(kavelon_domain::source::display_path(path.filename()))}});
}

}  // namespace

// A version the item carries wins over the file; without one and without a path there is nothing
// to compare.
std::optional<std::string> current_version(const kavelon_gallery::GalleryItem& item) {
    if (item.version) return item.version->revision_key();
    if (!item.media_path) return std::nullopt;
    return edit_store::local_source_version(*item.media_path);
}

std::optional<std::string> listed_version(const kavelon_gallery::GalleryItem& item) {
    // Size and time from the listing build the same form of stamp without touching the disk.
    if (!item.version && item.media_path && item.modified_nanos) {
        return edit_store::local_version_of(item.size, *item.modified_nanos);
    }
    return current_version(item);
}

std::optional<i18n::Message> StoredEdits::persist_recipes(std::span<const FrameRecipe> frames) {
    // Holds the last failure only: if frames 1 and 3 fail, the user hears of frame 3.
    std::optional<i18n::Message> status;
    for (const FrameRecipe& frame : frames) {
        if (!backend_) {
            // Nothing is kept without a store; the marker says so.
        } else if (frame.recipe.is_identity()) {
            // An edit taken back to identity deletes its row, so this needs no file version.
            if (auto removed = backend_->remove(frame.id); !removed) status = save_failed(removed.error());
        } else if (auto version = edit_store::source_version(frame.path, frame.remote)) {
            const kavelon_domain::EditRecipeRecord record{frame.recipe.normalized(), std::move(*version)};
            if (auto saved = backend_->save(frame.id, record); !saved) status = save_failed(saved.error());
        } else {
            // The row that exists stays as it was; the user must hear that
            // these edits are not kept.
            status = version_unreadable(frame.path);
        }
        sync_edited(frame.id, frame.path, frame.remote);
    }
    return status;
}

std::optional<EditRecipe> StoredEdits::recipe_made_on(const PhotoId& photo,
                                                      const std::optional<std::string>& version) const {
    if (!backend_ || !version) return std::nullopt;
    auto record = backend_->load(photo);
    // A read error, a missing row and another version all count as no recipe.
    if (!record || !*record || (*record)->source_version != *version) return std::nullopt;
    return (*record)->recipe;
}

std::optional<EditRecipe> StoredEdits::stored_recipe(const PhotoId& photo, const std::filesystem::path& path,
                                                     const std::optional<ResourceVersion>& remote) const {
    if (!backend_) return std::nullopt;
    auto recipe = recipe_made_on(photo, edit_store::source_version(path, remote));
    // Unlike in recipe_made_on, an identity recipe counts as none here, so it earns no marker.
    if (!recipe || recipe->is_identity()) return std::nullopt;
    return recipe;
}

}  // namespace kavelon_edit
