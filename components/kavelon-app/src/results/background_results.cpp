#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Never waits: every step takes only what is already there.
void KavelonApp::apply_background_results(kavelon_ui::UiContext& ctx) {
    apply_preview_results(ctx);
    poll_cloud_moves(ctx);
    apply_deletion_outcomes(ctx);
    poll_album(ctx);
    poll_routing_copy(ctx);
    poll_disc_images(ctx);
    poll_delivery(ctx);
    poll_archive();
    poll_disk_archive();
    drain_browser_listings();
    poll_disk_listing();
    poll_disk_trash(ctx);
}

}  // namespace kavelon_app
