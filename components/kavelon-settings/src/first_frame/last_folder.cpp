/*
 * Works out what to do at start with the folder opened last, without opening anything itself. With
 * a usable local root the plan is to restore the tree with that folder selected or, if the folder
 * is gone or lies elsewhere, to open the root with a notice. Without such a root the folder is
 * opened by itself.
 */
#include "first_frame/last_folder.hpp"

#include <system_error>

#include "first_frame/status_text.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/single_values.hpp"

namespace kavelon_settings::detail {

namespace {

namespace fs = std::filesystem;

// By whole components, so "/photos2" does not lie inside "/photos".
bool lies_inside(const fs::path& path, const fs::path& root) {
    // Both paths should be canonical, as ".." and links are not resolved here. "/a/b" lies inside
    // "/a", and a path also lies inside itself.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // The end test has to come first, since a path shorter than the root has no component left
        // to compare.
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

bool is_folder(const fs::path& path) {
    // With an error code the call does not throw on a file system error; a folder that is missing
    // or cannot be examined gives false.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<fs::path> canonical_of(const fs::path& path) {
    std::error_code ec;
    // Resolves links and requires the path to exist, so a deleted folder ends up as nothing.
    fs::path out = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return out;
}

LastFolderPlan plan(LastFolderPlan::Kind kind, const fs::path& folder) {
    LastFolderPlan out;
    out.kind = kind;
    out.folder = folder;
    return out;
}

LastFolderPlan open_folder(const fs::path& folder) { return plan(LastFolderPlan::Kind::OpenFolder, folder); }

LastFolderPlan plan_with_root(const fs::path& folder, const fs::path& root) {
    const auto canonical_root = canonical_of(root);
    // The caller has already seen the root as a folder, but resolving it can still fail; the
    // folder is then opened without a tree.
    if (!canonical_root) return open_folder(folder);
    const auto canonical_folder = canonical_of(folder);
    // Compared after links are resolved, so a link below the root that leads out of it does not
    // count as inside.
    if (canonical_folder && lies_inside(*canonical_folder, *canonical_root) && is_folder(*canonical_folder)) {
        // `folder` keeps the path as stored, while `selected` takes the resolved one, which
        // matches the resolved tree root.
        LastFolderPlan out = plan(LastFolderPlan::Kind::RestoreTree, folder);
        out.tree_root = *canonical_root;
        out.selected = *canonical_folder;
        return out;
    }
    const std::string shown = kavelon_domain::source::display_path(folder);
    LastFolderPlan out = plan(LastFolderPlan::Kind::OpenRoot, folder);
    out.tree_root = *canonical_root;
    out.notice = i18n::Message(i18n::keys::the_last_folder_is_unavailable_arg0_the,
                                 {i18n::Placeholder{"arg0", i18n::Arg::text(shown)}});
    return out;
}

}  // namespace

LastFolderPlan plan_last_folder(const SettingsEngine& engine, std::optional<i18n::Message>& status) {
    auto last = engine.load<LastFolderSetting>();
    if (!last) {
        status = with_error(i18n::keys::failed_to_read_the_settings_error, last.error());
        return {};
    }
    // No folder is remembered: the default plan is returned and the status is left alone.
    if (!*last) return {};
    const fs::path& folder = **last;
    const auto root = engine.load<LocalRootSetting>();
    using kavelon_domain::source::holds_nul;
    // Checked before the file system is asked, because system calls read a path only up to the NUL
    // and would look at a different one. A NUL in the root alone is enough to drop the plan.
    if (holds_nul(folder) || (root && *root && holds_nul(**root))) {
        LOG_WARN("settings", "сохранённый путь папки содержит нулевой байт; папка не открыта");
        return {};
    }
    // A root that failed to load is treated like an unset one, with no message.
    if (!root || !*root || !is_folder(**root)) return open_folder(folder);
    return plan_with_root(folder, **root);
}

}  // namespace kavelon_settings::detail
