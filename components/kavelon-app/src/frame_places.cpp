// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Release check: polled here once the site client exists.
void KavelonApp::poll_update_check(kavelon_ui::UiContext&) {}

// Usage reports: poll the sender, flush and start a due report.
void KavelonApp::poll_usage_reports(kavelon_ui::UiContext&) {}

// Demo tour: its next step while a tour runs.
void KavelonApp::run_demo_tour(kavelon_ui::UiContext&) {}

// Background results whose sources are not built yet, in their order:
// routing copies, disc images and delivery.
void KavelonApp::poll_routing_copy(kavelon_ui::UiContext&) {}
void KavelonApp::poll_disc_images(kavelon_ui::UiContext&) {}
void KavelonApp::poll_delivery() {}

// A ZIP export of the target frames, once archives exist.
void KavelonApp::export_archive() {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }

// Usage figures: stored and reported once the site client exists.
void KavelonApp::flush_usage_delta() {}

// The body's parts of other areas.

// Routing copy: the frames into the active routing folder, once the copy
// worker exists.
void KavelonApp::copy_ids_to_routing_folder(std::span<const PhotoId>) {}

}  // namespace kavelon_app
