/*
 * Merges the recipes of the open and the parked comparison into one list and gives that list to
 * the store at shutdown.
 */
#include "kavelon_edit/compare/store.hpp"

#include <algorithm>
#include <ranges>

namespace kavelon_edit {

std::vector<FrameRecipe> recipes_to_store(const Comparison* open, const Comparison* parked) {
    std::vector<FrameRecipe> out;
    if (open) out = open->recipes();
    if (!parked) return out;
    for (FrameRecipe& frame : parked->recipes()) {
        // A photo in both keeps the open comparison's recipe: open {A, B} and parked {B, C} give
        // A, B, C.
        if (std::ranges::find(out, frame.id, &FrameRecipe::id) == out.end()) out.push_back(std::move(frame));
    }
    return out;
}

std::optional<i18n::Message> store_at_shutdown(StoredEdits& edits, const Comparison* open,
                                             const Comparison* parked) {
    const std::vector<FrameRecipe> recipes = recipes_to_store(open, parked);
    if (recipes.empty()) return std::nullopt;
    return edits.persist_recipes(recipes);
}

}  // namespace kavelon_edit
