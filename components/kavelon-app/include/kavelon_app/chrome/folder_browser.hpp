#pragma once
// The program's own folder chooser: one folder at a time, its subfolders to
// walk into and its photos to recognise it by. Listings run on threads of
// their own; each carries a request number so that only the newest one of a
// browser is shown. The operations run on the UI thread and only say which
// listing to start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_i18n/message.hpp"
#include "kavelon_local/browse.hpp"

namespace kavelon_app {

// One listing to make, after creating the named subfolder when there is one.
struct BrowserLoad {
    std::filesystem::path path;
    std::optional<std::string> create;
    std::uint64_t generation = 0;
    bool resolve_shortcuts = false;
    // A browser's first listing: the thread lists the first of these that is
    // an existing folder, else "/", instead of `path` (the first of them).
    std::vector<std::filesystem::path> start_candidates{};

    friend bool operator==(const BrowserLoad&, const BrowserLoad&) = default;
};

// What a listing thread sends back.
struct BrowserResult {
    std::expected<kavelon_local::DirectoryListing, i18n::Message> outcome;
    std::uint64_t generation = 0;
    std::optional<std::vector<std::filesystem::path>> shortcuts;  // only when asked for
    std::optional<std::filesystem::path> start{};  // the folder listed instead, for start candidates
};

namespace browser {
// A new request number from the one counter of the process: 1 first, and
// never the same twice, whichever browser asks.
std::uint64_t next_request_id();
}  // namespace browser

struct FolderBrowser {
    std::filesystem::path path;
    std::string path_text;  // the editable field
    kavelon_local::DirectoryListing listing;
    std::vector<std::filesystem::path> shortcuts;
    std::string new_folder_name;
    std::optional<i18n::Message> error;
    std::optional<std::filesystem::path> chosen;  // taken by the frame
    std::uint64_t generation = 0;                 // the listing awaited or shown
    bool loading = false;
    bool show_hidden = false;
    bool naming = false;  // the new folder's name field is shown

    // A browser at the first of the start candidates and its first listing,
    // which finds the folder to start at and the shortcut folders: whether
    // a folder exists is never asked on the window's thread.
    static std::pair<FolderBrowser, BrowserLoad> open(std::vector<std::filesystem::path> candidates);

    // Nothing when `target` is the folder shown.
    std::optional<BrowserLoad> navigate(std::filesystem::path target);
    // Nothing at the file system's root.
    std::optional<BrowserLoad> go_up();
    // The typed path when it is an existing folder; otherwise "Folder not
    // found" and the listing stays.
    std::optional<BrowserLoad> submit_path();
    // Flips the hidden switch and lists the same folder again.
    BrowserLoad toggle_hidden();
    // The folder is made by the listing thread; the refusals are the texts
    // to show.
    std::expected<BrowserLoad, i18n::Message> create_folder(std::string_view name);
    // Choosing a photo chooses the folder that holds it.
    void choose_file(const std::filesystem::path& file);

    // A listing thread's answer: shown when it is the one awaited, dropped
    // otherwise; its shortcuts are taken either way. The folder it started
    // at replaces the path, and the path field unless the user typed in it.
    void take_result(BrowserResult result);

private:
    BrowserLoad relist(std::optional<std::string> create = std::nullopt);
};

namespace session {
// The work of one listing thread, texts in the thread's language.
BrowserResult run_browser_load(const BrowserLoad& load, bool show_hidden);
}  // namespace session

namespace folders {
// A directory, symbolic links followed; false when it cannot be read.
bool is_existing_folder(const std::filesystem::path& path);
// The last component of a path text when it is a plain name, else the
// whole text ("/" stays "/").
std::string folder_display_name(std::string_view path_text);
}  // namespace folders

}  // namespace kavelon_app
