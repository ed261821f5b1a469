/*
 * Keeps the list of routing folders and the active one, and writes them and the export layout to
 * the settings.
 */
#include <algorithm>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/write_back.hpp"

namespace kavelon_app {

// Text that is empty after trimming or holds a NUL is ignored. A known folder is made active
// without a second entry; a new one goes to the end, so the other indices stay valid.
void KavelonApp::activate_routing_folder(std::string_view folder) {
    const std::string text = kavelon_settings::strip_verbatim_prefix(kavelon_base::trim_white_space(folder));
    if (text.empty() || kavelon_domain::source::holds_nul(text)) return;
    auto& folders = exports.routing.folders;
    auto it = std::find(folders.begin(), folders.end(), text);
    if (it == folders.end()) it = folders.insert(folders.end(), text);
    exports.routing.active = static_cast<std::size_t>(it - folders.begin());
    persist_routing_folders();
}

void KavelonApp::persist_routing_folders() {
    // The change stays in memory when the write fails; only the status line tells of it.
    if (auto failed = kavelon_settings::persist_routing(backends.settings, exports.routing)) chrome.status = *failed;
}

void KavelonApp::persist_export_layout() {
    if (auto failed = kavelon_settings::persist_export_layout(backends.settings, exports.layout)) chrome.status = *failed;
}

}  // namespace kavelon_app
