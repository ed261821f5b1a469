#include "kavelon_app/app.hpp"
#include "kavelon_app/embedded.hpp"
#include "kavelon_ui/image_texture.hpp"

namespace kavelon_app {

void KavelonApp::toolbar_hand_off(kavelon_ui::UiContext& ctx) {
    // Decoded once; a failure is tried again next frame.
    if (!chrome.brand_logo) {
        chrome.brand_logo = kavelon_ui::load_texture(ctx, embedded::LOGO_TEXTURE, embedded::logo_png());
    }
    // The toolbar area and its contents are drawn here by the toolbar.
}

}  // namespace kavelon_app
