// Leaving the compare view, the walk to the next golden selection, and the
// views dropped with their recipes stored.

#include "kavelon_app/app.hpp"
#include "kavelon_edit/compare/store.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

// Ends the comparison by one of two routes. Without editor_return the recipes are stored and any
// suspended comparison is dropped. With it, the edited recipe goes back to the lightbox, and the
// suspended comparison may open again.
void KavelonApp::leave_comparison(kavelon_edit::Comparison view) {
    const std::vector<kavelon_edit::FrameRecipe> recipes = frame_recipes(view);
    // Taking the value also clears it, so the next comparison does not return to an old photo.
    const std::optional<PhotoId> back_to = std::exchange(compare.editor_return, std::nullopt);
    if (!back_to) {
        compare.suspended.reset();
        persist_recipes(recipes);
    } else {
        if (!recipes.empty()) set_lightbox_recipe(recipes.front().id, recipes.front().path, recipes.front().recipe);
        const auto index = gallery.gallery ? gallery.item_index.find(*gallery.gallery, *back_to) : std::nullopt;
        std::optional<kavelon_edit::Comparison> kept = std::exchange(compare.suspended, std::nullopt);
        viewer.open_index = index;
        // This dereferences the gallery, so it may run only after index is known to be set, which
        // implies a gallery. The order of the test below guarantees that.
        const auto listed = [this](const PhotoId& id) { return gallery.item_index.find(*gallery.gallery, id).has_value(); };
        if (index && kept && std::ranges::all_of(kept->photo_ids(), listed)) {
            if (!recipes.empty()) {
                const std::pair<PhotoId, kavelon_domain::EditRecipe> seed{recipes.front().id, recipes.front().recipe};
                // The kept comparison receives the recipe just edited, so it does not reopen with
                // the older one.
                kept->seed_recipes(std::span(&seed, 1));
            }
            compare.open = std::move(kept);
            viewer.opened_from_comparison = true;
        }
    }
    selection.golden = false;
    chrome.central_view = kavelon_domain::AppState::Gallery;
}

// Returns false when no further selection could be opened, which tells the caller to leave.
bool KavelonApp::next_golden_selection(kavelon_ui::UiContext& ctx, const kavelon_edit::Comparison& view) {
    if (gallery.golden_index >= gallery.golden_selections.size()) {
        chrome.status = i18n::Message(i18n::keys::golden_ratio_that_was_the_last_selection);
        return false;
    }
    // The index advances before the comparison starts, so a selection that fails to start is not
    // tried again.
    const std::size_t position = gallery.golden_index++;
    const kavelon_domain::GoldenSelection set = gallery.golden_selections[position];
    load_golden(set, position);
    if (!start_comparison(ctx)) return false;
    // The walk keeps the switches the user chose, full screen included.
    const kavelon_settings::CompareUiState state = view.ui_state();
    compare.open->apply_ui_state(state);
    // Marking the state as stored prevents a needless write on the next frame.
    compare.stored_ui = state;
    return true;
}

void KavelonApp::store_open_comparisons() {
    const kavelon_edit::Comparison* open = compare.open ? &*compare.open : nullptr;
    const kavelon_edit::Comparison* kept = compare.suspended ? &*compare.suspended : nullptr;
    if (auto status = kavelon_edit::store_at_shutdown(catalogue.edits, open, kept)) chrome.status = *status;
}

void KavelonApp::drop_comparison() {
    // Storing has to come first, because the resets below destroy the views that hold the recipes.
    store_open_comparisons();
    compare.open.reset();
    compare.suspended.reset();
    compare.editor_return.reset();
    // Only the comparing view is replaced; any other central view stays.
    if (chrome.central_view == kavelon_domain::AppState::Comparing) chrome.central_view = kavelon_domain::AppState::Gallery;
}

}  // namespace kavelon_app
