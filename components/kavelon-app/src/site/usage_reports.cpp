/*
 * Collects the growth of the session counters and sends it in reports, one at a time. New growth
 * goes into the pending counts; start_pending_report seals a snapshot of them under an id, stores
 * it and sends it from a detached thread. A successful answer subtracts the sealed amounts from
 * the pending ones, while a failure keeps the seal for a resend under the same id. Without the
 * statistics consent, no report is started.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_settings/random_id.hpp"
#include "kavelon_settings/write_back.hpp"
#include "site/detached_call.hpp"

namespace kavelon_app {

namespace {

// The number of cameras asked for when a report is sealed. Only sealed cameras are removed after a
// success, so the others stay pending for a later report.
constexpr std::size_t REPORT_CAMERAS = 20;
// How soon to look again while a report is in flight.
constexpr std::chrono::milliseconds REPORT_POLL{500};

std::vector<kavelon_site_client::CameraStat> wire_cameras(const std::vector<kavelon_settings::CameraCount>& cameras) {
    std::vector<kavelon_site_client::CameraStat> out;
    out.reserve(cameras.size());
    for (const auto& camera : cameras) out.push_back({camera.model, camera.count});
    return out;
}

}  // namespace

namespace site {

// The null repainter means the answer wakes no window; poll_usage_report asks for timed repaints
// instead. Gives nullopt without a backend.
std::optional<ReportReceiver> spawn_report(std::shared_ptr<SiteBackend> backend, const std::vector<std::string>& hosts,
                                           UsageReport report) {
    if (!backend) return std::nullopt;
    return run_detached<ReportAnswer>(
        [backend = std::move(backend), hosts, report = std::move(report)] { return backend->send_report(hosts, report); },
        nullptr);
}

}  // namespace site

// The answer is taken first, so that a finished report frees report_inflight before the tick
// checks it.
void KavelonApp::poll_usage_reports(kavelon_ui::UiContext& ctx) {
    poll_usage_report(ctx);
    tick_usage_reporting(ctx);
}

// Fills the fields that do not depend on counts; the caller adds the id, counters and cameras. A
// language other than English is reported as "ru", and an empty installation id is left unset.
UsageReport KavelonApp::usage_report_shell() const {
    UsageReport report;
    report.app_version = std::string(PROGRAM_VERSION);
    report.os = "linux";
    report.arch = "x86_64";
    report.lang = chrome.language == i18n::Lang::En ? "en" : "ru";
    if (!site.installation_id.empty()) report.installation_id = site.installation_id;
    report.exif_allowed = chrome.general.send_exif;
    return report;
}

// With a settings backend the first-run question is answered first: its
// choices decide what leaves, so nothing leaves while it is still open.
bool KavelonApp::welcome_unanswered() const {
    // Settings not yet restored also count as unanswered, because the stored choices are not known
    // by then. Without a settings backend there is no question to wait for.
    return backends.settings.has_backend() && (!startup.settings_restored || windows.welcome);
}

// While the consent is off the marks still follow the counters, so that
// switching it on again reports nothing of the time it was off.
void KavelonApp::take_counter_growth() {
    const auto& now = site.session_counters;
    const auto growth = kavelon_settings::growth_since(now, site.flushed_counters);
    if (kavelon_settings::all_zero(growth)) return;
    if (chrome.general.send_stats) kavelon_settings::add_counters(site.pending_counters, growth);
    // The mark moves with or without consent. With a mark of 10 and a counter of 14, 4 is added
    // once; a mark left at 10 would add the same 4 again on the next call.
    site.flushed_counters = now;
}

void KavelonApp::persist_pending_stats() { kavelon_settings::persist_pending_stats(backends.settings, site.pending_counters); }

// Sends without waiting for REPORT_INTERVAL, unlike tick_usage_reporting. The pending counts are
// stored first, so they are kept whether or not the report gets through.
void KavelonApp::flush_usage_delta() {
    take_counter_growth();
    if (!chrome.general.send_stats) return;
    persist_pending_stats();
    persist_pending_cameras();
    start_pending_report();
}

void KavelonApp::start_pending_report() {
    if (site.report_inflight || !backends.site || welcome_unanswered()) return;
    const bool exif = chrome.general.send_exif;
    // A seal left from a failed try is reused unchanged, id included; growth since then waits in
    // the pending counts for the next report.
    if (!site.sealed_report) {
        std::vector<kavelon_settings::CameraCount> cameras;
        if (exif) cameras = site.pending_cameras.top(REPORT_CAMERAS);
        if (kavelon_settings::all_zero(site.pending_counters) && cameras.empty()) return;
        site.sealed_report = kavelon_settings::SealedReport{kavelon_settings::random_hex_id(), site.pending_counters,
                                                            std::move(cameras)};
        // Stored before it leaves, so a lost answer resends the same report.
        persist_pending_report();
    }
    const auto& sealed = *site.sealed_report;
    UsageReport report = usage_report_shell();
    report.report_id = sealed.report_id;
    report.photos_deleted = sealed.counters.photos_deleted;
    report.bytes_deleted = sealed.counters.bytes_deleted;
    report.photos_viewed = sealed.counters.photos_viewed;
    report.photos_exported = sealed.counters.photos_exported;
    // The camera consent is read again at every send, so cameras sealed earlier are left out once
    // it is off.
    if (exif) report.cameras = wire_cameras(sealed.cameras);
    site.report_inflight = site::spawn_report(backends.site, site.hosts, std::move(report));
}

void KavelonApp::poll_usage_report(kavelon_ui::UiContext& ctx) {
    if (!site.report_inflight) return;
    auto answer = site.report_inflight->try_recv();
    if (!answer && answer.error() == kavelon_base::RecvError::Empty) {
        ctx.repainter()->request_repaint_after(REPORT_POLL);
        return;
    }
    site.report_inflight.reset();
    // Covers both a channel that ended without an answer and a backend call that failed.
    if (!answer || !*answer) {
        // Everything stays: the same sealed report goes again later.
        site.report_outcome = ReportOutcome::Failed;
        return;
    }
    site.report_outcome = ReportOutcome::Sent;
    // Emptying the seal makes the next report take a fresh id.
    if (auto sealed = std::exchange(site.sealed_report, std::nullopt)) {
        // Subtracted rather than zeroed, since the counters may have grown during the send: with 4
        // sealed and 6 pending now, 2 remain for the next report.
        kavelon_settings::subtract_counters(site.pending_counters, sealed->counters);
        site.pending_cameras.remove(sealed->cameras);
    }
    persist_pending_stats();
    persist_pending_cameras();
    persist_pending_report();
}

void KavelonApp::tick_usage_reporting(kavelon_ui::UiContext& ctx) {
    take_counter_growth();
    if (!chrome.general.send_stats || site.report_inflight || welcome_unanswered()) return;
    const bool cameras_pending = chrome.general.send_exif && !site.pending_cameras.counts.empty();
    if (kavelon_settings::all_zero(site.pending_counters) && !cameras_pending) return;
    const auto now = site.now();
    // A time before the last attempt also counts as too early. The elapsed time is then taken as
    // zero, so the wait is one full interval and not longer.
    if (site.last_report_attempt && (now < *site.last_report_attempt || now - *site.last_report_attempt < site::REPORT_INTERVAL)) {
        // An idle window draws no frames: wake it when the next try is due.
        const auto since = now < *site.last_report_attempt ? std::chrono::steady_clock::duration::zero()
                                                            : now - *site.last_report_attempt;
        ctx.repainter()->request_repaint_after(std::chrono::duration<double>(site::REPORT_INTERVAL - since));
        return;
    }
    // Set before the send, so a failed try also waits out the interval instead of being repeated
    // at once.
    site.last_report_attempt = now;
    persist_pending_stats();
    persist_pending_cameras();
    start_pending_report();
}

}  // namespace kavelon_app
