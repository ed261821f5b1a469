/*
 * Fills the state needed for the first frame from the stored settings and collects in the outcome
 * what to show or do next. A failed read does not stop the loading: the field concerned keeps its
 * value or takes a fallback, and most groups leave a message in the status. Values pass from the
 * engine through small step helpers that differ in how they treat failed and absent values. The
 * order of the last steps matters, because the changelog check relies on a field set earlier. The
 * comparison state is loaded by a separate call.
 */
#include "kavelon_settings/first_frame.hpp"

#include "first_frame/last_folder.hpp"
#include "first_frame/status_text.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/deletion_setting.hpp"
#include "kavelon_settings/golden_setting.hpp"
#include "kavelon_settings/overlay_setting.hpp"
#include "kavelon_settings/random_id.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_settings/single_values.hpp"

namespace kavelon_settings {

namespace {

namespace keys = i18n::keys;

// One step: the value goes to `apply`, a failure's text to the status.
template <Setting S, class Apply>
void step(const SettingsEngine& engine, FirstFrameOutcome& out, i18n::Key failure, Apply&& apply) {
    auto value = engine.load<S>();
    if (!value) {
        // There is one status for the whole load, so after several failures the message of the
        // last one remains.
        out.status = detail::with_error(failure, value.error());
        return;
    }
    apply(std::move(*value));
}

// As `step`, but an absent key keeps the field.
template <Setting S>
void optional_step(const SettingsEngine& engine, FirstFrameOutcome& out, i18n::Key failure,
                   typename S::Value& field) {
    // Two layers are unpacked here: the outer one tells whether the read worked, the inner one
    // whether there is a value. Just the outer one produces a message.
    auto value = engine.load_optional<S>();
    if (!value) {
        out.status = detail::with_error(failure, value.error());
    } else if (*value) {
        field = std::move(**value);
    }
}

template <Setting S>
void assign_step(const SettingsEngine& engine, FirstFrameOutcome& out, i18n::Key failure,
                 typename S::Value& field) {
    // The field is assigned inside the callback, which runs on success only, so a failed read
    // leaves it untouched.
    step<S>(engine, out, failure, [&](typename S::Value v) { field = std::move(v); });
}

// A failed read gives `fallback`, with no message.
template <Setting S>
typename S::Value silent(const SettingsEngine& engine, typename S::Value fallback) {
    // For values whose loss is not worth a message; the caller picks a fallback that is harmless
    // to continue with.
    auto value = engine.load<S>();
    return value ? std::move(*value) : std::move(fallback);
}

void read_views(const SettingsEngine& e, FirstFrameState& s, FirstFrameOutcome& out) {
    assign_step<OverlaySetting>(e, out, keys::failed_to_read_the_grid_settings_error, s.overlay);
    assign_step<GalleryUiState>(e, out, keys::failed_to_read_the_gallery_settings_error, s.gallery_ui);
    // One stored setting feeds two fields of the state, and a failed read leaves both as they
    // were.
    step<GalleryViewSetting>(e, out, keys::failed_to_read_the_gallery_settings_error, [&](GalleryViewSetting v) {
        s.sort_spec = v.sort;
        s.view_mode = v.view;
    });
    assign_step<SimilaritySetting>(e, out, keys::failed_to_read_the_similarity_threshold_error,
                                   s.similarity_threshold);
    assign_step<GoldenModeSetting>(e, out, keys::failed_to_read_the_selection_mode_error, s.golden_mode);
    assign_step<GoldenOrderSetting>(e, out, keys::failed_to_read_the_selection_order_error, s.golden_order);
}

void read_general(const SettingsEngine& e, FirstFrameState& s, FirstFrameOutcome& out) {
    step<AppSettings>(e, out, keys::failed_to_read_the_settings_error, [&](AppSettings v) {
        s.app_settings = v;
        // Computed from the same loaded value, so the budget and the settings cannot disagree; if
        // the read fails, both keep their old values.
        s.cache_budget = v.budget_bytes();
    });
    // The stored flag is inverted: true hides the welcome window. The fallback false therefore
    // shows it when the flag cannot be read.
    s.show_welcome = !silent<WelcomeSetting>(e, false);
    // An absent key keeps the language, and below it the theme, that the caller put into `state`.
    optional_step<LangSetting>(e, out, keys::failed_to_read_the_interface_language_error, s.lang);
    optional_step<ThemeSetting>(e, out, keys::failed_to_read_the_settings_error, s.theme);
    assign_step<KeyBindingsSetting>(e, out, keys::failed_to_read_the_settings_error, s.key_bindings);
}

void read_lists(const SettingsEngine& e, FirstFrameState& s, FirstFrameOutcome& out) {
    step<DeletionSetting>(e, out, keys::failed_to_read_the_deletion_queue_error, [&](DeletionSetting::Value ids) {
        // The ids are added to the queue that `state` already holds; nothing is cleared first.
        for (const auto& id : ids) s.deletion_queue.mark(id);
    });
    assign_step<RoutingFoldersSetting>(e, out, keys::failed_to_read_the_routing_folders_error, s.routing);
    assign_step<ExportLayoutSetting>(e, out, keys::failed_to_read_the_export_layout_error, s.export_layout);
    assign_step<RecentFoldersSetting>(e, out, keys::failed_to_read_the_settings_error, s.recent_folders);
    assign_step<RecentShareLinksSetting>(e, out, keys::failed_to_read_the_settings_error, s.recent_share_links);
}

// A stored id is kept; otherwise a new one is made and written, and a
// failed write only means the next start makes another.
void take_installation_id(const SettingsEngine& e, FirstFrameState& s, const FirstFrameOptions& options) {
    // An empty id stands for both a failed read and an empty stored value, and either leads to a
    // new id.
    std::string id = silent<InstallationIdSetting>(e, {});
    if (id.empty()) {
        // The caller's generator takes precedence when one is set; the random id is the default.
        id = options.new_installation_id ? options.new_installation_id() : random_hex_id();
        (void)e.store<InstallationIdSetting>(id);
    }
    s.installation_id = std::move(id);
}

// A failed read counts as nothing pending and leaves the status alone.
void read_usage(const SettingsEngine& e, FirstFrameState& s) {
    s.pending_stats = silent<PendingStatsSetting>(e, {});
    s.pending_cameras = silent<PendingCamerasSetting>(e, {});
    s.pending_report = silent<PendingReportSetting>(e, std::nullopt);
}

// What's new opens once per new version, and never over the welcome window.
bool changelog_due(const SettingsEngine& e, const FirstFrameState& s, std::string_view version) {
    // Leaves before the version is stored, so the changelog stays due for a later start without
    // the welcome window.
    if (s.show_welcome) return false;
    const auto seen = e.load<ChangelogSeenSetting>();
    // An unreadable value also keeps the changelog closed, and nothing is written over it.
    if (!seen || *seen == version) return false;
    (void)e.store<ChangelogSeenSetting>(std::string(version));
    // The version has been stored by now, before anything is opened. The result of that write is
    // ignored: if it failed, the changelog comes up again next time.
    return true;
}

}  // namespace

FirstFrameOutcome load_first_frame(const SettingsEngine& engine, FirstFrameState& state,
                                   const FirstFrameOptions& options) {
    FirstFrameOutcome out;
    // Without a backend just the installation id is filled in; the rest of `state` stays as the
    // caller passed it, and the outcome keeps its defaults.
    if (!engine.has_backend()) {
        take_installation_id(engine, state, options);
        return out;
    }
    read_views(engine, state, out);
    read_general(engine, state, out);
    read_lists(engine, state, out);
    take_installation_id(engine, state, options);
    read_usage(engine, state);
    // The status is passed by reference, so a failure here replaces a message left by the steps
    // above.
    out.last_folder = detail::plan_last_folder(engine, out.status);
    // Must come after read_general, which sets show_welcome.
    out.open_changelog = changelog_due(engine, state, options.program_version);
    return out;
}

CompareUiLoad load_compare_ui(const SettingsEngine& engine) {
    CompareUiLoad loaded;
    auto state = engine.load<CompareUiState>();
    if (state) {
        loaded.state = *state;
    } else {
        // The state stays default-constructed on failure, so the caller gets a usable value along
        // with the message.
        loaded.status = detail::with_error(keys::failed_to_read_the_comparison_state_error, state.error());
    }
    return loaded;
}

}  // namespace kavelon_settings
