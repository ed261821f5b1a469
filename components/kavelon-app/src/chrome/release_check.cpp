#include "kavelon_app/app.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {
constexpr double RELEASE_CHECK_AFTER_SECONDS = 8.0;
namespace keys {
constexpr i18n::Key UPDATE_AVAILABLE{253};
}
}

void KavelonApp::check_for_release(kavelon_ui::UiContext& ctx) {
    if (startup.update_check_started) return;
    if (!backends.site) {
        startup.update_check_started = true;
        return;
    }
    // Not while a gallery is still coming in, unless the user has waited.
    const bool gallery_shown = !gallery.loading && gallery.gallery && !gallery.gallery->items.empty();
    if (!gallery_shown && ctx.input_time() < RELEASE_CHECK_AFTER_SECONDS) {
        // An idle window draws no frames: wake it when the time is up.
        ctx.repainter()->request_repaint_after(std::chrono::duration<double>(RELEASE_CHECK_AFTER_SECONDS - ctx.input_time()));
        return;
    }
    startup.update_check_started = true;
    site.update_checker.start(backends.site, site.hosts, repaint_relay);
}

void KavelonApp::poll_update_check(kavelon_ui::UiContext&) { site.update_checker.poll(); }

// Once per version and run, whichever check found it.
void KavelonApp::announce_new_version(kavelon_ui::UiContext& ctx) {
    const UpdateChecker& checker = site.update_checker;
    if (checker.status() != UpdateStatus::NewVersion || !checker.release()) return;
    const std::string& version = checker.release()->version;
    if (site.last_announced_version == version) return;
    site.last_announced_version = version;
    std::optional<std::string> link = site::site_address() + "/downloads";
    if (!widgets::is_outside_address(*link)) link.reset();
    chrome.toasts.push(ctx, i18n::Message(keys::UPDATE_AVAILABLE, {{"arg0", i18n::Arg::text(version)}}),
                       kavelon_ui::ToastKind::Hint, std::nullopt, std::move(link), true);
}

}  // namespace kavelon_app
