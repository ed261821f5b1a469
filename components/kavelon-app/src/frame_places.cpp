// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Usage reports: poll the sender, flush and start a due report.
void KavelonApp::poll_usage_reports(kavelon_ui::UiContext&) {}

// Demo tour: its next step while a tour runs.
void KavelonApp::run_demo_tour(kavelon_ui::UiContext&) {}

// Background results whose sources are not built yet, in their order:
// delivery and the Disk window's listing.
void KavelonApp::poll_delivery() {}
void KavelonApp::poll_disk_listing() {}

// Disk folders open as the gallery source once the Disk client exists.
void KavelonApp::open_cloud_folder(const kavelon_domain::RemotePath&, kavelon_ui::UiContext&) {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }

// Usage figures: stored and reported once the site client exists.
void KavelonApp::flush_usage_delta() {}


// The Disk folder window comes with the Disk's source windows.
void KavelonApp::open_disk_window() {}

// The photo stream opens as the gallery with the Disk galleries.
void KavelonApp::open_disk_stream(kavelon_ui::UiContext&) {}

}  // namespace kavelon_app
