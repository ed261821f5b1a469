// The viewer's recipe slot and the stored recipes: a stored record counts
// only for the file version it was made on, and a changed recipe is stored
// at once, with the gallery's edited marker following it.

#include "kavelon_app/app.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"

namespace kavelon_app {

namespace {
using kavelon_domain::EditRecipe;
}  // namespace

const kavelon_gallery::GalleryItem* KavelonApp::item_of(const PhotoId& id) {
    if (!gallery.gallery) return nullptr;
    const auto index = gallery.item_index.find(*gallery.gallery, id);
    return index ? &gallery.gallery->items[*index] : nullptr;
}

std::optional<kavelon_domain::ResourceVersion> KavelonApp::remote_version_of(const PhotoId& id) {
    const kavelon_gallery::GalleryItem* item = item_of(id);
    return item ? item->version : std::nullopt;
}

EditRecipe KavelonApp::lightbox_recipe_for(const PhotoId& id) const {
    const auto& slot = viewer.lightbox_recipe;
    return slot && slot->first == id ? slot->second : EditRecipe{};
}

std::optional<EditRecipe> KavelonApp::stored_recipe(const PhotoId& id, const std::filesystem::path& path) {
    return catalogue.edits.stored_recipe(id, path, remote_version_of(id));
}

void KavelonApp::bring_recipe_slot(const kavelon_gallery::GalleryItem& item) {
    if (viewer.lightbox_recipe && viewer.lightbox_recipe->first == item.id) return;
    EditRecipe recipe;
    if (auto compared = compare_recipe_for(item.id)) {
        recipe = *compared;
    } else if (const auto kept = viewer.unsaved_recipes.find(item.id); kept != viewer.unsaved_recipes.end()) {
        recipe = kept->second;
    } else if (item.media_path && catalogue.edits.has_backend()) {
        const auto version = kavelon_edit::edit_store::source_version(*item.media_path, item.version);
        recipe = catalogue.edits.recipe_made_on(item.id, version).value_or(EditRecipe{});
    }
    viewer.lightbox_recipe = {{item.id, recipe}};
}

void KavelonApp::set_lightbox_recipe(const PhotoId& id, const std::filesystem::path& path, const EditRecipe& recipe) {
    viewer.lightbox_recipe = {{id, recipe}};
    viewer.histograms.erase(id);
    viewer.histogram_requests.erase(id);
    viewer.preview_tiers.erase(id);
    if (viewer.loader) viewer.loader->forget(id);
    // Asked for by the viewer's next look at its previews.
    viewer.forced_preview = id;
    if (!catalogue.edits.has_backend()) return;
    const std::optional<kavelon_domain::ResourceVersion> remote = remote_version_of(id);
    persist_recipes({kavelon_edit::FrameRecipe{id, path, remote, recipe}});
    // An edit whose file version cannot be read is not stored; it stays for
    // this source, so it is not lost as soon as the viewer pages on.
    if (!recipe.is_identity() && !kavelon_edit::edit_store::source_version(path, remote)) {
        viewer.unsaved_recipes.insert_or_assign(id, recipe);
    } else {
        viewer.unsaved_recipes.erase(id);
    }
}

void KavelonApp::sync_gallery_edit_marker(const PhotoId& id, const std::filesystem::path& path) {
    catalogue.edits.sync_edited(id, path, remote_version_of(id));
}

}  // namespace kavelon_app
