#pragma once
// The in-app folder browser's operations. Unlike the directory tree, the
// browser is not confined to a root.

#include <compare>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kavelon_local/error.hpp"

namespace kavelon_local {

struct DirectoryListing {
    // The listed folder joined with each entry's name (not canonicalised),
    // sorted by browse::compare_names.
    std::vector<std::filesystem::path> directories;
    std::vector<std::filesystem::path> files;  // supported photos only

    friend bool operator==(const DirectoryListing&, const DirectoryListing&) = default;
};

namespace browse {

std::expected<DirectoryListing, LocalSourceError> list_directory_entries(const std::filesystem::path& folder,
                                                                         bool show_hidden);

// Makes exactly one folder (mode 0777 less the umask) named by the trimmed
// name; the parent must exist.
std::expected<std::filesystem::path, LocalSourceError> create_subdirectory(const std::filesystem::path& parent,
                                                                           std::string_view typed_name);

// HOME when set, valid UTF-8 and not empty; otherwise "/".
std::filesystem::path browser_home();
// The home folder and "/", without repeats.
std::vector<std::filesystem::path> browser_shortcuts();

// Case-insensitive by full per-character lower-casing, ties broken by bytes;
// paths without a final name compare as whole paths.
std::strong_ordering compare_names(const std::filesystem::path& a, const std::filesystem::path& b);

// Exactly one ordinary path component: no "/" or "\", not empty, "." or "..".
bool is_plain_subdirectory_name(std::string_view text);

}  // namespace browse

}  // namespace kavelon_local
