/*
 * Keeps the state of a folder-picking dialog and hands out listing jobs for it; the listing itself
 * is done by whoever runs the returned BrowserLoad. A change of folder goes through relist, which
 * stamps the job with a fresh generation and empties the view. take_result accepts a listing only
 * if its generation is still the current one, so answers for folders already left are ignored. A
 * nullopt or an unexpected value means that there is no job to run.
 */
#include "kavelon_app/chrome/folder_browser.hpp"

#include <atomic>
#include <system_error>

#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace browser {
namespace {
std::atomic<std::uint64_t> REQUEST_ID{0};
}
// Ids start at 1 and come from one counter for all browsers, so a late answer meant for one dialog
// does not match the next.
std::uint64_t next_request_id() { return REQUEST_ID.fetch_add(1) + 1; }
}  // namespace browser

std::pair<FolderBrowser, BrowserLoad> FolderBrowser::open(std::vector<std::filesystem::path> candidates) {
    FolderBrowser b;
    // A provisional folder: the job also carries all the candidates, and the start that it reports
    // may replace this path in take_result.
    b.path = candidates.empty() ? std::filesystem::path("/") : candidates.front();
    b.path_text = kavelon_domain::source::display_path(b.path);
    BrowserLoad load = b.relist();
    load.resolve_shortcuts = true;
    load.start_candidates = std::move(candidates);
    return {std::move(b), std::move(load)};
}

BrowserLoad FolderBrowser::relist(std::optional<std::string> create) {
    generation = browser::next_request_id();
    loading = true;
    error.reset();
    listing = {};
    return {path, std::move(create), generation, false};
}

std::optional<BrowserLoad> FolderBrowser::navigate(std::filesystem::path target) {
    if (target == path) return std::nullopt;
    path = std::move(target);
    path_text = kavelon_domain::source::display_path(path);
    return relist();
}

std::optional<BrowserLoad> FolderBrowser::go_up() {
    // "/a/b/" names the folder b; its parent is "/a".
    std::filesystem::path folder = path;
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    // "/" has nothing after the root, so Up does nothing there.
    if (!folder.has_relative_path()) return std::nullopt;
    return navigate(folder.parent_path());
}

std::optional<BrowserLoad> FolderBrowser::submit_path() {
    const std::filesystem::path typed(kavelon_base::trim_white_space(path_text));
    if (typed.empty() || !folders::is_existing_folder(typed)) {
        error = i18n::Message(i18n::keys::folder_not_found);
        return std::nullopt;
    }
    // A relative path would mean the program's working folder to Up.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(typed, ec);
    return navigate(ec ? typed : absolute);
}

BrowserLoad FolderBrowser::toggle_hidden() {
    show_hidden = !show_hidden;
    return relist();
}

std::expected<BrowserLoad, i18n::Message> FolderBrowser::create_folder(std::string_view name) {
    const std::string_view trimmed = kavelon_base::trim_white_space(name);
    if (trimmed.empty()) return std::unexpected(i18n::Message(i18n::keys::enter_a_folder_name));
    if (!kavelon_local::browse::is_plain_subdirectory_name(trimmed)) {
        return std::unexpected(i18n::Message(i18n::keys::a_folder_name_cannot_contain_path_separators));
    }
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link with this name also counts as
    // taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(path / trimmed, ec))) {
        return std::unexpected(i18n::Message(i18n::keys::a_folder_with_that_name_already_exists));
    }
    // Copied before the clear below, because name may be a view of new_folder_name.
    std::string folder(trimmed);
    new_folder_name.clear();
    naming = false;
    return relist(std::move(folder));
}

void FolderBrowser::choose_file(const std::filesystem::path& file) {
    if (file.has_parent_path()) chosen = file.parent_path();
}

void FolderBrowser::take_result(BrowserResult result) {
    // Shortcuts do not depend on the folder shown, so they are taken even from an outdated result.
    if (result.shortcuts) shortcuts = std::move(*result.shortcuts);
    if (result.generation != generation) return;
    loading = false;
    if (result.start && *result.start != path) {
        // The path field follows only if it still shows the old path; text typed meanwhile is
        // kept.
        if (path_text == kavelon_domain::source::display_path(path)) {
            path_text = kavelon_domain::source::display_path(*result.start);
        }
        path = std::move(*result.start);
    }
    if (result.outcome) {
        listing = std::move(*result.outcome);
    } else {
        error = std::move(result.outcome.error());
    }
}

namespace folders {

bool is_existing_folder(const std::filesystem::path& path) {
    // System calls end a path at the first NUL, so "/a" followed by NUL and "b" would be tested as
    // "/a".
    if (kavelon_domain::source::holds_nul(path)) return false;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::string folder_display_name(std::string_view path_text) {
    const std::filesystem::path path(path_text);
    const std::string name = path.filename().string();
    if (kavelon_local::browse::is_plain_subdirectory_name(name)) return name;
    return std::string(path_text);
}

}  // namespace folders

}  // namespace kavelon_app
