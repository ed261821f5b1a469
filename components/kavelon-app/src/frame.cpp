/*
 * Runs one frame of the application in a fixed order: close request and finished background work
 * first, then state, keys and chrome, then the body, and windows and toasts last. The other
 * methods are steps of that frame; one-time requests are taken out of their optionals so that they
 * act once.
 */
#include <cstdio>
#include <utility>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

void KavelonApp::ui(kavelon_ui::UiContext& ctx) {
    const Clock::time_point start = Clock::now();
    // Opens the cache's frame; end_frame at the bottom closes it, so a step that uses the cache
    // belongs between the two and an early return would break the pair.
    gallery.visible_cache.begin_frame();
    handle_close_request(ctx);
    print_preview_profile(ctx);
    poll_update_check(ctx);
    poll_usage_reports(ctx);
    poll_sign_in(ctx);
    // Must come before the language and theme are applied.
    if (!startup.settings_restored) restore_user_state(ctx);
    take_requested_demo(ctx);
    apply_language_and_theme(ctx);
    handle_global_keys(ctx);
    handle_pasted_link(ctx);
    update_chrome_visibility();
    render_demo_tour(ctx);
    toolbar_hand_off(ctx);
    body(ctx);
    check_for_release(ctx);
    announce_new_version(ctx);
    apply_background_results(ctx);
    draw_floating_windows(ctx);
    draw_notifications(ctx);
    record_frame_time(start);
    gallery.visible_cache.end_frame();
}

void KavelonApp::handle_close_request(kavelon_ui::UiContext& ctx) {
    if (!ctx.close_requested()) return;
    // The toolkit closes the window itself; running exports only get told.
    if (backends.archive) backends.archive->shutdown();
    if (backends.disk_archive) backends.disk_archive->shutdown();
}

void KavelonApp::print_preview_profile(kavelon_ui::UiContext& ctx) {
    // The record is taken even when no CPU time is known, so it is dropped then and not printed
    // with a later frame's time. A time of 0.0125 s prints as 12.50.
    const auto record = std::exchange(viewer.profile_record, std::nullopt);
    const auto cpu = ctx.previous_frame_cpu_seconds();
    if (!record || !cpu) return;
    std::fprintf(stderr, "[Kavelon preview] request=%llu phase=frame_work tier=%u elapsed_ms=%.2f\n",
                 static_cast<unsigned long long>(record->first), record->second, static_cast<double>(*cpu) * 1000.0);
}

void KavelonApp::take_requested_demo(kavelon_ui::UiContext& ctx) {
    if (!startup.requested_demo) return;
    // The path is moved out and the request cleared before the tour starts, so the next frame
    // can't start it again.
    const std::filesystem::path folder = std::move(*startup.requested_demo);
    startup.requested_demo.reset();
    start_demo_tour(folder, ctx);
}

void KavelonApp::draw_notifications(kavelon_ui::UiContext& ctx) {
    kavelon_ui::FolderOpener opener;
    // Without a file manager backend the opener stays empty.
    if (backends.reveal_in_file_manager) {
        opener = [this](const std::string& folder) { backends.reveal_in_file_manager(folder); };
    }
    chrome.toasts.ui(ctx, opener, chrome.bars_bottom);
}

void KavelonApp::record_frame_time(Clock::time_point start) {
    auto elapsed = Clock::now() - start;
    // If the clock has stepped back, the frame is recorded as zero long.
    if (elapsed.count() < 0) elapsed = Clock::duration::zero();
    chrome.frame_timing.record(start, elapsed);
}

}  // namespace kavelon_app
