// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Release check: polled here once the site client exists.
void KavelonApp::poll_update_check(kavelon_ui::UiContext&) {}

// Usage reports: poll the sender, flush and start a due report.
void KavelonApp::poll_usage_reports(kavelon_ui::UiContext&) {}

// Sign-in: the silent restore on the first frame, then its poll.
void KavelonApp::poll_sign_in(kavelon_ui::UiContext&) {}

// Demo tour: its next step while a tour runs.
void KavelonApp::run_demo_tour(kavelon_ui::UiContext&) {}

// Background results: previews into the memory cache, then the results of
// moves, deletion, albums, copies, images, delivery, archives, listings and
// the trash. Those built so far:
void KavelonApp::apply_background_results(kavelon_ui::UiContext& ctx) {
    poll_cloud_moves(ctx);
    poll_album(ctx);
}

// A ZIP export of the target frames, once archives exist.
void KavelonApp::export_archive() {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }

// What's new: the parsed changelog comes with the information windows.
void KavelonApp::open_changelog() { windows.changelog = true; }

// Usage figures: stored and reported once the site client exists.
void KavelonApp::flush_usage_delta() {}

// The body's parts of other areas.

// Gallery and viewer keys, applied from the gallery's key flags.
void KavelonApp::handle_gallery_and_viewer_keys(kavelon_ui::UiContext&) {}

// Scroll profile: a finished measurement of the gallery's scrolling goes to
// the log while the viewer is open.
void KavelonApp::log_scroll_profile() {}

// Viewer previews: the memory cache, the held original, the per-photo
// caches, the counted cameras and the preview loader go with the source.
void KavelonApp::forget_source_previews(kavelon_ui::UiContext&) {}

// Viewer: its recipe slot. Until the viewer keeps one, the recipe is
// stored so that nothing edited is lost.
void KavelonApp::set_lightbox_recipe(const PhotoId& id, const std::filesystem::path& path,
                                     const kavelon_domain::EditRecipe& recipe) {
    persist_recipes({kavelon_edit::FrameRecipe{id, path, std::nullopt, recipe}});
}

}  // namespace kavelon_app
