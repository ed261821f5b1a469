/*
 * Records an opened folder in the settings: the last folder, the recent list and the local root,
 * each stored by its own write. A failed write does not stop the ones after it. Without a settings
 * backend nothing is recorded, and the recent list in memory stays unchanged too.
 */
#include <chrono>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/write_back.hpp"

namespace kavelon_app {

namespace {

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge time: -1 would become 18446744073709551615.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace

// Each failed write replaces the status, so it shows the last failure.
void KavelonApp::remember_opened_folder(const std::filesystem::path& folder, const std::filesystem::path& root,
                                        bool keep_root) {
    const kavelon_settings::SettingsEngine& engine = backends.settings;
    if (!engine.has_backend()) return;
    namespace ks = kavelon_settings;
    const auto note = [&](std::optional<i18n::Message> failed) {
        if (failed) chrome.status = std::move(*failed);
    };
    note(ks::store_or_message<ks::LastFolderSetting>(engine, folder, i18n::keys::failed_to_save_the_folder_error));
    // Walking the tree leaves the recent folders alone.
    if (!keep_root) {
        // The root is recorded here, while the last folder above keeps the path as it was passed
        // in.
        ks::RecentFoldersSetting::record(sources.recent_folders, kavelon_domain::source::display_path(root), unix_seconds());
        note(ks::store_or_message<ks::RecentFoldersSetting>(engine, sources.recent_folders,
                                                            i18n::keys::failed_to_save_the_folder_error));
    }
    note(ks::store_or_message<ks::LocalRootSetting>(engine, root, i18n::keys::failed_to_save_the_settings_error));
}

}  // namespace kavelon_app
