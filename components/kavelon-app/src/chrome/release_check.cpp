#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {
constexpr double RELEASE_CHECK_AFTER_SECONDS = 8.0;
}

void KavelonApp::check_for_release(kavelon_ui::UiContext& ctx) {
    if (startup.update_check_started) return;
    if (!backends.site) {
        startup.update_check_started = true;
        return;
    }
    // Not while a gallery is still coming in, unless the user has waited.
    const bool gallery_shown = !gallery.loading && gallery.gallery && !gallery.gallery->items.empty();
    if (!gallery_shown && ctx.input_time() < RELEASE_CHECK_AFTER_SECONDS) return;
    startup.update_check_started = true;
    // The release fetch itself starts here once the site client exists.
}

}  // namespace kavelon_app
