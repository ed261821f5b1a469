// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// The folder browser's own naming of a folder: its last component when that
// is a plain name, else the whole text. Its owner defines it with the
// browser.
namespace folders {
std::string folder_display_name(std::string_view path_text) {
    const std::filesystem::path name = std::filesystem::path(path_text).filename();
    if (name.empty() || name == "." || name == "..") return std::string(path_text);
    return name.string();
}
}  // namespace folders

// Release check: polled here once the site client exists.
void KavelonApp::poll_update_check(kavelon_ui::UiContext&) {}

// Usage reports: poll the sender, flush and start a due report.
void KavelonApp::poll_usage_reports(kavelon_ui::UiContext&) {}

// Sign-in: the silent restore on the first frame, then its poll.
void KavelonApp::poll_sign_in(kavelon_ui::UiContext&) {}

// Demo tour: its next step while a tour runs.
void KavelonApp::run_demo_tour(kavelon_ui::UiContext&) {}

// Background results whose sources are not built yet, in their order:
// viewer previews into the memory cache, deletion outcomes, routing copies,
// disc images, delivery, the browser's and the Disk window's listings and
// the Disk trash.
void KavelonApp::apply_preview_results(kavelon_ui::UiContext&) {}
void KavelonApp::apply_deletion_outcomes(kavelon_ui::UiContext&) {}
void KavelonApp::poll_routing_copy(kavelon_ui::UiContext&) {}
void KavelonApp::poll_disc_images(kavelon_ui::UiContext&) {}
void KavelonApp::poll_delivery() {}
void KavelonApp::drain_browser_listings() {}
void KavelonApp::poll_disk_listing() {}
void KavelonApp::poll_disk_trash(kavelon_ui::UiContext&) {}

// A ZIP export of the target frames, once archives exist.
void KavelonApp::export_archive() {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }

// Usage figures: stored and reported once the site client exists.
void KavelonApp::flush_usage_delta() {}

// The deletion review and the album windows.
void KavelonApp::request_deletion_review() {}

// The Disk folder window comes with the Disk's source windows.
void KavelonApp::open_disk_window() {}

// The body's parts of other areas.

// Directory tree: its listing answers, then its side panel.
void KavelonApp::draw_directory_tree_panel(kavelon_ui::UiContext&) {}

// Status bar: counts, sizes, progress and frame time.
void KavelonApp::draw_status_bar(kavelon_ui::UiContext&) {}

// Window actions: full screen hides the panels; until the status bar's
// switch is here only the choice itself changes.
void KavelonApp::set_fullscreen(bool on) { gallery.ui.fullscreen = on; }

// Routing copy: the frames into the active routing folder, once the copy
// worker exists.
void KavelonApp::copy_ids_to_routing_folder(std::span<const PhotoId>) {}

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
