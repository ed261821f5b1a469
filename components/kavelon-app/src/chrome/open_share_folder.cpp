#include "kavelon_app/app.hpp"

namespace kavelon_app {

void KavelonApp::open_share_folder(kavelon_ui::UiContext& ctx, const kavelon_domain::ShareLink& link) {
    sources.share.open = false;
    reset_gallery_state(ctx);
    gallery.source = kavelon_domain::ShareLinkSource{link};
    chrome.central_view = kavelon_domain::AppState::Gallery;
    // The remote folder load starts here once public links exist.
}

}  // namespace kavelon_app
