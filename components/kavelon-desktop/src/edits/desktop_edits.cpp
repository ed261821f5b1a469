// Stored edit recipes over the catalogue's `photo_edits` table.

#include "catalogue_call.hpp"
#include "kavelon_desktop/catalogue_backends.hpp"

namespace kavelon_desktop {

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
using detail::catalogue_call;

// Check both layers: the outer expected holds a failure as text, while the optional inside may be
// empty even when the call succeeded.
std::expected<std::optional<kd::EditRecipeRecord>, std::string> DesktopEdits::load(const kd::PhotoId& photo) {
    return catalogue_call(catalogue_,
                          [&](const ks::SqliteLocalStore& store) { return store.edit_recipe_inner(photo); });
}

std::expected<std::vector<std::pair<kd::PhotoId, kd::EditRecipeRecord>>, std::string>
DesktopEdits::load_all() {
    // No photo is passed in, so the lambda captures nothing and the pairs carry the photo ids.
    return catalogue_call(catalogue_,
                          [](const ks::SqliteLocalStore& store) { return store.all_edit_recipes_inner(); });
}

std::expected<void, std::string> DesktopEdits::save(const kd::PhotoId& photo,
                                                    const kd::EditRecipeRecord& record) {
    // The lambda holds photo and record by reference, which is enough because its result is needed
    // before save returns.
    return catalogue_call(catalogue_, [&](const ks::SqliteLocalStore& store) {
        return store.save_edit_recipe_inner(photo, record);
    });
}

std::expected<void, std::string> DesktopEdits::remove(const kd::PhotoId& photo) {
    // The outcome is returned like that of save, so a failed removal reaches the caller as text.
    return catalogue_call(
        catalogue_, [&](const ks::SqliteLocalStore& store) { return store.remove_edit_recipe_inner(photo); });
}

}  // namespace kavelon_desktop
