/*
 * Connects the settings window to the rest of the application. A frame starts by copying the live
 * settings into the window, the controls then edit those copies, and after drawing whatever was
 * changed goes back to the application and to storage. Fields of the shared settings struct go
 * through apply_settings_change, which also starts the follow-up work a change calls for; golden
 * mode and order are compared and stored on their own. Clearing and measuring the cache are
 * requests to a jobs object, whose results are polled in before_drawing and cache_rows.
 */
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_domain/golden.hpp"
#include "kavelon_settings/write_back.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"
#include "windows/settings_window.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key USED{551};
constexpr i18n::Key TIERS{552};
constexpr i18n::Key MEASURING{553};
constexpr i18n::Key CLEAR{554};
constexpr i18n::Key CLEARING{555};
constexpr i18n::Key CLEARED{556};
constexpr i18n::Key CLEARED_FAILING{557};
constexpr i18n::Key PRIVACY{144};
constexpr i18n::Key SEND_STATS{145};
constexpr i18n::Key SEND_STATS_HINT{146};
constexpr i18n::Key SEND_EXIF{149};
constexpr i18n::Key SHORTCUTS{91};
constexpr i18n::Key OPEN_SHORTCUTS{671};
constexpr i18n::Key SAVED{199};
}  // namespace keys

using widgets::text;

// Divides in floating point so that the fraction survives for the one decimal shown; an integer
// division would drop it.
i18n::Arg mebibytes(std::uint64_t bytes) {
    return i18n::Arg::decimal(static_cast<double>(bytes) / static_cast<double>(kavelon_settings::MIB), 1);
}

}  // namespace

namespace preferences {

std::string cache_tier_line(const kavelon_preview::CacheUsage& usage) {
    return i18n::tr_format(keys::TIERS, {{"count", count_arg(usage.files)},
                                         {"thumbnails", mebibytes(usage.thumbnail_bytes)},
                                         {"medium", mebibytes(usage.medium_bytes)},
                                         {"large", mebibytes(usage.large_bytes)},
                                         {"full", mebibytes(usage.full_bytes)}});
}

}  // namespace preferences

void SettingsWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    kavelon_preview::CacheJobs& jobs = app.preview.jobs;
    const auto& store = app.backends.preview_store;
    // Emptied each frame, so the folder row disappears as soon as there is no store.
    locations_.reset();
    if (store) {
        if (const auto outcome = jobs.take_clear_outcome()) {
            app.chrome.status = outcome->failed > 0
                                    ? i18n::Message(keys::CLEARED_FAILING, {{"removed", count_arg(outcome->removed)},
                                                                              {"failed", count_arg(outcome->failed)}})
                                    : i18n::Message(keys::CLEARED, {{"removed", count_arg(outcome->removed)}});
        }
        // std::exchange raises the flag and returns its earlier value, so usage is requested once
        // while the flag stays set, not on each frame. Without a store the flag is left alone, and
        // the request waits for a frame that has one.
        if (!std::exchange(app.windows.settings_opened, true)) jobs.request_cache_usage(store);
        locations_ = store->locations();
    }
    // Fresh copies each frame pick up changes made elsewhere. An edit that after_drawing does not
    // store in the same frame is overwritten here.
    edited_ = app.chrome.general;
    mode_ = app.gallery.golden_mode;
    order_ = app.gallery.golden_order;
    changed_ = false;
    clear_ = false;
}

void SettingsWindow::cache_rows(KavelonApp& app) {
    const kavelon_preview::CacheJobs& jobs = app.preview.jobs;
    if (const auto usage = jobs.usage()) {
        // The budget is kept in the unit shown, so it is cast and not divided like the byte total.
        // It comes from the edited copy, so a value dragged earlier in this frame shows at once.
        const auto budget = static_cast<double>(edited_.budget);
        ImGui::TextUnformatted(
            i18n::tr_format(keys::USED, {{"used", mebibytes(usage->total_bytes)}, {"budget", i18n::Arg::decimal(budget, 1)}})
                .c_str());
        widgets::hover(preferences::cache_tier_line(*usage));
    } else {
        ImGui::TextUnformatted(text(keys::MEASURING).c_str());
    }
    // A disabled button returns false, so clear_ cannot be set while a job is running.
    ImGui::BeginDisabled(jobs.busy());
    clear_ = ImGui::Button(text(keys::CLEAR).c_str());
    ImGui::EndDisabled();
}

void SettingsWindow::privacy(KavelonApp& app) {
    ImGui::Separator();
    widgets::strong(text(keys::PRIVACY));
    changed_ |= ImGui::Checkbox(text(keys::SEND_STATS).c_str(), &edited_.send_stats);
    widgets::hover(keys::SEND_STATS_HINT);
    changed_ |= ImGui::Checkbox(text(keys::SEND_EXIF).c_str(), &edited_.send_exif);
    ImGui::Separator();
    widgets::strong(text(keys::SHORTCUTS));
    // Acts during drawing, unlike the checkboxes above, which wait for after_drawing.
    if (ImGui::Button(text(keys::OPEN_SHORTCUTS).c_str())) app.open_shortcuts();
    widgets::hover(keys::SHORTCUTS);
}

void SettingsWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    const kavelon_settings::SettingsEngine& engine = app.backends.settings;
    // Golden mode is not covered by changed_; a difference from the live value is the sign of an
    // edit.
    if (mode_ != app.gallery.golden_mode) {
        app.gallery.golden_mode = mode_;
        // An existing gallery holds its own copy of the mode, which has to be kept in step.
        if (app.gallery.gallery) app.gallery.gallery->golden_mode = mode_;
        // A failed write only replaces the status text; the new mode stays in force in memory.
        if (auto failure = kavelon_settings::persist_golden_mode(engine, mode_)) app.chrome.status = *failure;
    }
    if (order_ != app.gallery.golden_order) {
        app.gallery.golden_order = order_;
        if (auto failure = kavelon_settings::persist_golden_order(engine, order_)) app.chrome.status = *failure;
        // The sets already made follow the new order, the walk from the first.
        GalleryArea& g = app.gallery;
        if (!g.golden_selections.empty()) {
            g.golden_selections = kavelon_domain::golden::order_selections(std::move(g.golden_selections), order_);
            // Sorting moves the sets, so the old index could point at a different one.
            g.golden_index = 0;
        }
    }
    if (changed_) app.apply_settings_change(edited_);
    if (clear_) {
        app.preview.jobs.request_cache_clear(app.backends.preview_store);
        // Set last, so it replaces a status left by the settings stored just before.
        app.chrome.status = i18n::Message(keys::CLEARING);
    }
}

void KavelonApp::apply_settings_change(const kavelon_settings::AppSettings& edited) {
    // The new settings are live before the steps below run; the old ones are kept to see which of
    // those steps are needed.
    const kavelon_settings::AppSettings old = std::exchange(chrome.general, edited);
    // Runs on the step from allowed to refused, not on each save with the box unticked.
    if (old.send_exif && !edited.send_exif) revoke_exif_consent();
    if (old.hash != edited.hash) invalidate_previews_for_hash_change();
    // The limit is stored before enforcement is requested, because the request itself carries no
    // limit. Enforcement is asked for on a raised budget as well as a lowered one.
    preview.jobs.budget()->store(edited.budget_bytes());
    if (old.budget != edited.budget) preview.jobs.enforce_cache_budget(backends.preview_store);
    if (auto failure = kavelon_settings::persist_app_settings(backends.settings, chrome.general)) {
        chrome.status = *failure;
    } else if (backends.settings.has_backend()) {
        chrome.status = i18n::Message(keys::SAVED);
    }
}

// Camera identities gathered before the refusal are neither sent later nor
// brought back from storage; the anonymous counters stay.
void KavelonApp::revoke_exif_consent() {
    // Both copies in memory are emptied before the persist calls, so that these store the emptied
    // state. A sealed report keeps its other contents.
    site.pending_cameras = {};
    if (site.sealed_report) site.sealed_report->cameras.clear();
    persist_pending_cameras();
    persist_pending_report();
}

// Stored previews were keyed and hashed with the old algorithm; textures
// already in memory stay.
void KavelonApp::invalidate_previews_for_hash_change() {
    // A remembered key left behind would still name an entry made with the old algorithm.
    gallery.preview_keys.clear();
    preview.jobs.request_cache_clear(backends.preview_store);
}

}  // namespace kavelon_app
