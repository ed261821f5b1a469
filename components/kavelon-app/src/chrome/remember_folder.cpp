#include <chrono>

#include "kavelon_app/app.hpp"
#include "kavelon_settings/single_values.hpp"

namespace kavelon_app {

namespace {

constexpr i18n::Key FOLDER_NOT_SAVED{222};
constexpr i18n::Key SETTINGS_NOT_SAVED{225};

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

std::string failure(i18n::Key key, const std::string& error) {
    return i18n::tr_format(key, {{"error", i18n::Arg::text(error)}});
}

}  // namespace

void KavelonApp::remember_opened_folder(const std::filesystem::path& folder, const std::filesystem::path& root,
                                        bool keep_root) {
    const kavelon_settings::SettingsEngine& engine = backends.settings;
    if (!engine.has_backend()) return;
    using kavelon_settings::LastFolderSetting;
    using kavelon_settings::LocalRootSetting;
    using kavelon_settings::RecentFoldersSetting;
    if (auto done = engine.store<LastFolderSetting>(folder); !done) chrome.status = failure(FOLDER_NOT_SAVED, done.error());
    if (!keep_root) {
        RecentFoldersSetting::record(sources.recent_folders, kavelon_domain::source::display_path(root), unix_seconds());
        if (auto done = engine.store<RecentFoldersSetting>(sources.recent_folders); !done) {
            chrome.status = failure(FOLDER_NOT_SAVED, done.error());
        }
    }
    if (auto done = engine.store<LocalRootSetting>(root); !done) chrome.status = failure(SETTINGS_NOT_SAVED, done.error());
}

}  // namespace kavelon_app
