// The compare view's recipes and overlay as the application stores them.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/overlay_setting.hpp"

namespace kavelon_app {

std::vector<kavelon_edit::FrameRecipe> KavelonApp::frame_recipes(const kavelon_edit::Comparison& view) {
    return with_listed_versions(view.recipes());
}

std::vector<kavelon_edit::FrameRecipe> KavelonApp::with_listed_versions(
    std::vector<kavelon_edit::FrameRecipe> frames) {
    // With no gallery there is nothing to look versions up in, so the frames go back just as they
    // came.
    if (!gallery.gallery) return frames;
    for (kavelon_edit::FrameRecipe& frame : frames) {
        // A frame the gallery does not list keeps the remote value it arrived with; a listed one
        // has it replaced by the item's version.
        if (const auto index = gallery.item_index.find(*gallery.gallery, frame.id)) {
            frame.remote = gallery.gallery->items[*index].version;
        }
    }
    return frames;
}

// Searches the open comparison only, not a suspended one. An empty result means the photo is not a
// frame there, which differs from a frame whose recipe changes nothing.
std::optional<kavelon_domain::EditRecipe> KavelonApp::compare_recipe_for(const PhotoId& id) const {
    if (!compare.open) return std::nullopt;
    for (const kavelon_edit::Entry& entry : compare.open->entries) {
        if (entry.id == id) return entry.recipe;
    }
    return std::nullopt;
}

void KavelonApp::persist_recipes(std::vector<kavelon_edit::FrameRecipe> frames) {
    if (!catalogue.edits.has_backend() || frames.empty()) return;
    // A failed store is only reported: the sorting below still runs and goes by what is_edited
    // answers after the attempt.
    if (auto status = catalogue.edits.persist_recipes(frames)) chrome.status = *status;
    std::vector<PhotoId> edited;
    std::vector<PhotoId> plain;
    for (const kavelon_edit::FrameRecipe& frame : frames) {
        (catalogue.edits.is_edited(frame.id) ? edited : plain).push_back(frame.id);
    }
    // A photo with an edit keeps its fingerprint, so the edit follows it
    // when it moves.
    if (!edited.empty()) remember_photo_keys(edited);
    if (!plain.empty()) forget_unused_photo_keys(plain);
}

void KavelonApp::persist_overlay() {
    // A failure shows in the status and leaves viewer.overlay as it is.
    if (auto stored = backends.settings.store<kavelon_settings::OverlaySetting>(viewer.overlay); !stored) {
        chrome.status = i18n::Message(i18n::keys::failed_to_save_the_grid_settings_error,
                                        {{"error", i18n::Arg::text(stored.error())}});
    }
}

}  // namespace kavelon_app
