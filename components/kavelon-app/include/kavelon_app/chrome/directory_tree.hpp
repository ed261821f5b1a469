#pragma once
// The folder tree at the left of a local gallery: its root and the folder
// the gallery shows. The panel that lists and draws it fills in the rest.

#include <filesystem>

namespace kavelon_app {

// Whether `path` is `root` or lies below it, by whole path components
// ("/a/bc" is not inside "/a/b"). Both are taken as given.
[[nodiscard]] bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

struct DirectoryTreeState {
    std::filesystem::path root;     // canonical
    std::filesystem::path current;  // the selected folder, the root at first

    explicit DirectoryTreeState(std::filesystem::path canonical_root)
        : root(std::move(canonical_root)), current(root) {}

    // Selects `path` when it lies within the root and is an existing
    // directory, else the root; true when `path` was kept.
    bool restore_current(const std::filesystem::path& path);
};

}  // namespace kavelon_app
