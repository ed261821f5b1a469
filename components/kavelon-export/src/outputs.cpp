/*
 * Turns chosen photo ids into a flat list of files to export. collect_export_outputs checks the
 * root folder, lets placement::place assign folders and recipes, and then resolves the indices it
 * returns into self-contained entries. The two factories supply callbacks that answer from the
 * stored edits.
 */
#include "kavelon_export/outputs.hpp"

#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"
#include "placement.hpp"

namespace kavelon_export {

using kavelon_gallery::GalleryItem;

RecipeLookup stored_recipe_lookup(const kavelon_edit::StoredEdits& edits) {
    // Holds `edits` by reference, so the lookup must not outlive it.
    return [&edits](const GalleryItem& item) -> std::optional<EditRecipe> {
        if (!item.media_path) return std::nullopt;
        return edits.stored_recipe(item.id, *item.media_path, item.version);
    };
}

RecipeCheck edited_marker_check(const kavelon_edit::StoredEdits& edits) {
    // Asks by id alone, without the path and version that the recipe lookup needs.
    return [&edits](const GalleryItem& item) { return item.media_path && edits.is_edited(item.id); };
}

std::expected<void, std::string> check_export_root(const ExportLayoutSetting& layout) {
    // A bad root name matters only when the layout uses it.
    if (!placement::uses_root(layout) || kavelon_settings::is_plain_folder_name(layout.root)) return {};
    return std::unexpected(i18n::tr_format(i18n::keys::the_export_root_arg0_cannot_be_used,
                                           {{"arg0", i18n::Arg::text(layout.root)}}));
}

std::expected<ExportOutputs, std::string> collect_export_outputs(const ExportSource& source,
                                                                std::span<const PhotoId> ids, ExportMode mode) {
    if (auto checked = check_export_root(source.layout); !checked) return std::unexpected(checked.error());
    const placement::RecipeOf recipe_of = [&](const GalleryItem& item) -> SharedRecipe {
        // An unset lookup means no photo has a recipe.
        return source.recipe ? SharedRecipe(source.recipe(item)) : SharedRecipe();
    };
    const placement::Placements placed = placement::place(source, ids, mode, recipe_of);
    ExportOutputs result;
    result.missing = placed.missing;
    result.frames = placed.frames;
    result.outputs.reserve(placed.outputs.size());
    for (const placement::PlacedOutput& o : placed.outputs) {
        const GalleryItem& item = source.gallery->items[o.item];
        // Tested before indexing, since NO_RECIPE is a marker and not a position in `recipes`.
        const bool original = o.recipe == placement::NO_RECIPE;
        // The path is dereferenced unchecked, so placement must yield only items that have one.
        result.outputs.push_back({item.media_path->string(), item.name, placed.folders[o.folder], item.size,
                                  original ? SharedRecipe() : placed.recipes[o.recipe], original});
    }
    return result;
}

}  // namespace kavelon_export
