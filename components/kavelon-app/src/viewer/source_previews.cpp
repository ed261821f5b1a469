#include "kavelon_app/app.hpp"
#include "viewer/release.hpp"

namespace kavelon_app {

// Everything the viewer holds of the previous source; the loader stops and
// is made again for the next one.
void KavelonApp::forget_source_previews(kavelon_ui::UiContext&) {
    viewer.loader.reset();
    viewer.preview_cache.clear();
    viewer.preview_tiers.clear();
    viewer.preview_recipes.clear();
    viewer.histograms.clear();
    viewer.histogram_requests.clear();
    viewer.exif_summaries.clear();
    viewer.held_original.reset();
    if (viewer.lightbox_image) viewer::release_pixels(std::move(viewer.lightbox_image->image));
    viewer.lightbox_image.reset();
    viewer.lightbox_recipe.reset();
    viewer.unsaved_recipes.clear();
    viewer.viewed.clear();
}

}  // namespace kavelon_app
