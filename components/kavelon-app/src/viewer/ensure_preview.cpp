// Asking the loader for the shown frame's preview: only when the texture
// in memory does not match the recipe, or a histogram is wanted and
// missing, so a frame with everything in place costs a few look-ups.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "viewer/preview_request.hpp"

namespace kavelon_app {

ViewerPreviewLoader& KavelonApp::preview_loader(kavelon_ui::UiContext& ctx) {
    if (!viewer.loader) viewer.loader = spawn_preview_loader(ctx.repainter(), backends.preview_store, preview.jobs.budget());
    return *viewer.loader;
}

bool KavelonApp::resident_preview_matches(const PhotoId& id, const kavelon_domain::EditRecipe& recipe) const {
    if (!viewer.preview_cache.contains(id)) return false;
    const auto it = viewer.preview_recipes.find(id);
    return it != viewer.preview_recipes.end() && it->second == recipe;
}

void KavelonApp::ensure_preview(const PhotoId& id, const std::filesystem::path& path, bool forced,
                                kavelon_ui::UiContext& ctx) {
    if (viewer.forced_preview == id) {
        viewer.forced_preview.reset();
        forced = true;
    }
    const kavelon_domain::EditRecipe recipe = lightbox_recipe_for(id);
    const bool resident = viewer.preview_cache.contains(id);
    const bool histogram_needed = resident && gallery.ui.histogram && !viewer.histograms.contains(id) &&
                                  !viewer.histogram_requests.contains(id);
    const bool matches = resident_preview_matches(id, recipe);
    if (!forced && !histogram_needed && matches) {
        if (chrome.status == i18n::Message(i18n::keys::loading_the_frame_dots)) chrome.status.clear();
        return;
    }
    // A render for a new recipe must not be refused as a lower tier than
    // the texture it replaces.
    if (!matches) viewer.preview_tiers.erase(id);
    ViewerPreviewLoader& loader = preview_loader(ctx);
    if (histogram_needed) {
        loader.forget(id);
        viewer.histogram_requests.insert(id);
    }
    const bool queued = loader.request(viewer::preview_request(*this, id, path, recipe, false));
    if (queued && !resident) chrome.status = i18n::Message(i18n::keys::loading_the_frame_dots);
}

}  // namespace kavelon_app
