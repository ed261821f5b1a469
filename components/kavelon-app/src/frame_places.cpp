// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Sign-in: the silent restore on the first frame, then its poll.
void KavelonApp::poll_sign_in(kavelon_ui::UiContext&) {}

// Demo tour: its next step while a tour runs.
void KavelonApp::run_demo_tour(kavelon_ui::UiContext&) {}

// Background results whose sources are not built yet, in their order:
// routing copies, disc images, delivery and the Disk window's listing.
void KavelonApp::poll_routing_copy(kavelon_ui::UiContext&) {}
void KavelonApp::poll_disc_images(kavelon_ui::UiContext&) {}
void KavelonApp::poll_delivery() {}
void KavelonApp::poll_disk_listing() {}

// Disk folders open as the gallery source once the Disk client exists.
void KavelonApp::open_cloud_folder(const kavelon_domain::RemotePath&, kavelon_ui::UiContext&) {}

// A ZIP export of the target frames, once archives exist.
void KavelonApp::export_archive() {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }


// The Disk folder window comes with the Disk's source windows.
void KavelonApp::open_disk_window() {}

// The body's parts of other areas.

// Routing copy: the frames into the active routing folder, once the copy
// worker exists.
void KavelonApp::copy_ids_to_routing_folder(std::span<const PhotoId>) {}

}  // namespace kavelon_app
