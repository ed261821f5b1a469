/*
 * Writes settings values out through the engine, one setting type per function. The functions that
 * go through store_or_message hand back an optional message under a translation key chosen for
 * that setting, so the caller must look at the result to show a failed save. The ones at the end
 * call store directly and drop its result, so their callers never learn of a failure. No state is
 * kept here, and each function makes a single store call.
 */
#include "kavelon_settings/write_back.hpp"

#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/deletion_setting.hpp"
#include "kavelon_settings/golden_setting.hpp"
#include "kavelon_settings/overlay_setting.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_settings/single_values.hpp"

namespace kavelon_settings {

namespace keys = i18n::keys;

// The setting type given as template argument picks what is stored, and the key picks the failure
// text. The two must be changed together, or a failure would be reported for the wrong setting.
std::optional<i18n::Message> persist_language(const SettingsEngine& e, i18n::Lang lang) {
    return store_or_message<LangSetting>(e, lang, keys::failed_to_save_the_interface_language_error);
}

std::optional<i18n::Message> persist_theme(const SettingsEngine& e, Theme theme) {
    return store_or_message<ThemeSetting>(e, theme, keys::failed_to_save_the_settings_error);
}

std::optional<i18n::Message> persist_app_settings(const SettingsEngine& e, const AppSettings& settings) {
    return store_or_message<AppSettings>(e, settings, keys::failed_to_save_the_settings_error);
}

std::optional<i18n::Message> persist_gallery_ui(const SettingsEngine& e, const GalleryUiState& state) {
    return store_or_message<GalleryUiState>(e, state, keys::failed_to_save_the_gallery_settings_error);
}

// Sort and view mode are stored as one value, so a caller that changes just one of them must pass
// the current value of the other as well.
std::optional<i18n::Message> persist_gallery_view(const SettingsEngine& e, const kavelon_domain::SortSpec& sort,
                                                GalleryViewMode view) {
    return store_or_message<GalleryViewSetting>(e, {sort, view}, keys::failed_to_save_the_gallery_settings_error);
}

// An empty threshold is stored like any other value; it does not mean that the write is skipped.
std::optional<i18n::Message> persist_similarity(const SettingsEngine& e, std::optional<std::uint32_t> threshold) {
    return store_or_message<SimilaritySetting>(e, threshold, keys::failed_to_save_the_similarity_threshold_error);
}

std::optional<i18n::Message> persist_overlay(const SettingsEngine& e, const kavelon_domain::OverlaySettings& overlay) {
    return store_or_message<OverlaySetting>(e, overlay, keys::failed_to_save_the_grid_settings_error);
}

// The ids are copied out of the queue in its own order, because the setting stores a plain list of
// ids and not the queue type.
std::optional<i18n::Message> persist_deletion(const SettingsEngine& e, const kavelon_domain::DeletionQueue& queue) {
    const DeletionSetting::Value ids(queue.ids().begin(), queue.ids().end());
    return store_or_message<DeletionSetting>(e, ids, keys::failed_to_save_the_deletion_queue_error);
}

std::optional<i18n::Message> persist_golden_mode(const SettingsEngine& e, kavelon_domain::GoldenMode mode) {
    return store_or_message<GoldenModeSetting>(e, mode, keys::failed_to_save_the_selection_mode_error);
}

std::optional<i18n::Message> persist_golden_order(const SettingsEngine& e, kavelon_domain::GoldenOrder order) {
    return store_or_message<GoldenOrderSetting>(e, order, keys::failed_to_save_the_selection_order_error);
}

std::optional<i18n::Message> persist_key_bindings(const SettingsEngine& e, const KeyBindingsSetting::Value& bindings) {
    return store_or_message<KeyBindingsSetting>(e, bindings, keys::failed_to_save_the_settings_error);
}

std::optional<i18n::Message> persist_compare_ui(const SettingsEngine& e, const CompareUiState& state) {
    return store_or_message<CompareUiState>(e, state, keys::failed_to_save_the_comparison_state_error);
}

std::optional<i18n::Message> persist_routing(const SettingsEngine& e, const RoutingFolders& routing) {
    return store_or_message<RoutingFoldersSetting>(e, routing, keys::failed_to_save_the_routing_folders_error);
}

std::optional<i18n::Message> persist_export_layout(const SettingsEngine& e, const ExportLayoutSetting& layout) {
    return store_or_message<ExportLayoutSetting>(e, layout, keys::failed_to_save_the_export_layout_error);
}

void persist_installation_id(const SettingsEngine& e, const std::string& id) {
    (void)e.store<InstallationIdSetting>(id);
}

// Stores true and nothing else, so the acknowledgement cannot be taken back through this function.
void persist_welcome_acknowledged(const SettingsEngine& e) { (void)e.store<WelcomeSetting>(true); }

void persist_changelog_seen_version(const SettingsEngine& e, const std::string& version) {
    (void)e.store<ChangelogSeenSetting>(version);
}

void persist_pending_stats(const SettingsEngine& e, const UsageCounters& counters) {
    (void)e.store<PendingStatsSetting>(counters);
}

void persist_pending_cameras(const SettingsEngine& e, const CameraCounts& cameras) {
    (void)e.store<PendingCamerasSetting>(cameras);
}

// Passing no report is how a pending one is cleared: PendingReportSetting encodes it as an empty
// text, which decodes to no report again.
void persist_pending_report(const SettingsEngine& e, const std::optional<SealedReport>& report) {
    (void)e.store<PendingReportSetting>(report);
}

}  // namespace kavelon_settings
