// The gallery's edited markers.

#include "kavelon_edit/recipes/stored_edits.hpp"

namespace kavelon_edit {

// The revision rises on every call, even when the marker stays as it was.
void StoredEdits::mark(const PhotoId& photo, const std::optional<EditRecipe>& recipe) {
    if (recipe) {
        edited_.insert_or_assign(photo, recipe->rotation_quarters);
    } else {
        edited_.erase(photo);
    }
    ++revision_;
}

// Marks listed photos whose stored recipe fits the listed file version. The returned set is wider:
// it also has photos with an outdated recipe or absent from the gallery. If the store cannot be
// read, the old marks are gone and the set is empty.
std::unordered_set<PhotoId> StoredEdits::refresh_edited(const kavelon_gallery::Gallery& gallery) {
    clear_edited();
    std::unordered_set<PhotoId> with_edits;
    if (!backend_) return with_edits;
    auto records = backend_->load_all();
    if (!records) return with_edits;
    std::unordered_map<PhotoId, const kavelon_domain::EditRecipeRecord*> by_photo;
    by_photo.reserve(records->size());
    for (const auto& [photo, record] : *records) {
        if (record.recipe.is_identity()) continue;
        // The pointers refer into records, which must stay unchanged until the loop below ends.
        by_photo.emplace(photo, &record);
        with_edits.insert(photo);
    }
    for (const auto& item : gallery.items) {
        const auto found = by_photo.find(item.id);
        if (found == by_photo.end()) continue;
        const auto version = listed_version(item);
        if (version && *version == found->second->source_version) mark(item.id, found->second->recipe);
    }
    return with_edits;
}

void StoredEdits::sync_edited(const PhotoId& photo, const std::filesystem::path& path,
                              const std::optional<ResourceVersion>& remote) {
    mark(photo, stored_recipe(photo, path, remote));
}

void StoredEdits::clear_edited() {
    edited_.clear();
    ++revision_;
}

// No value means no marker; zero means edited but not turned.
std::optional<std::uint8_t> StoredEdits::rotation(const PhotoId& photo) const {
    const auto found = edited_.find(photo);
    if (found == edited_.end()) return std::nullopt;
    return found->second;
}

}  // namespace kavelon_edit
