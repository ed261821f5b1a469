#pragma once
// The folder tree at the left of a local gallery: the folders below the
// gallery's root, listed one folder at a time on background threads. Each
// listing carries the tree's request number, so only the newest one of a
// folder is kept. Used on the UI thread only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "kavelon_app/chrome/tree_export_menu.hpp"

namespace kavelon_app {

// Whether `path` is `root` or lies below it, by whole path components
// ("/a/bc" is not inside "/a/b"). Both are taken as given.
[[nodiscard]] bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root);

struct DirectoryNode {
    std::filesystem::path path;
    std::uint64_t photo_count = 0;
    bool has_children = false;

    friend bool operator==(const DirectoryNode&, const DirectoryNode&) = default;
};

namespace tree {
struct Loading {
    std::uint64_t generation = 0;
    friend bool operator==(const Loading&, const Loading&) = default;
};
struct Loaded {
    std::vector<DirectoryNode> children;  // by name
    friend bool operator==(const Loaded&, const Loaded&) = default;
};
struct Failed {
    std::string error;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace tree

using ChildrenState = std::variant<tree::Loading, tree::Loaded, tree::Failed>;
using ChildListing = std::expected<std::vector<DirectoryNode>, std::string>;

// One listing as its thread sends it back. The root tells a listing of an
// earlier tree apart, whose numbers started from 0 as well.
struct TreeListing {
    std::filesystem::path root;
    std::filesystem::path folder;
    std::uint64_t generation = 0;
    ChildListing result;
};

// What the panel asked for in one frame, applied after it is drawn.
struct TreeOutcome {
    std::optional<std::filesystem::path> select;  // open it as the gallery
    std::optional<std::filesystem::path> toggle;  // expand or collapse it
    std::optional<TreeExport> export_to;          // chosen in a folder's menu
};

struct DirectoryTreeState {
    std::filesystem::path root;     // canonical
    std::filesystem::path current;  // the folder open in the gallery
    std::optional<std::filesystem::path> focused;
    std::set<std::filesystem::path> expanded;
    std::map<std::filesystem::path, ChildrenState> children;
    std::uint64_t generation = 0;  // listing requests of this tree

    explicit DirectoryTreeState(std::filesystem::path canonical_root)
        : root(std::move(canonical_root)), current(root) {}

    // Each of these leaves a path outside the root alone and says false.
    bool select(const std::filesystem::path& path);
    bool set_focused(const std::filesystem::path& path);
    void toggle_expanded(const std::filesystem::path& path);

    // The listing state of a folder, whatever it is; none before its first
    // listing began.
    [[nodiscard]] const ChildrenState* children_state(const std::filesystem::path& path) const;
    [[nodiscard]] const std::vector<DirectoryNode>* loaded_children(const std::filesystem::path& path) const;

    // A new request number for the folder, which now waits for exactly it.
    std::optional<std::uint64_t> begin_loading(const std::filesystem::path& path);
    // Kept only while the folder waits for this number.
    bool finish_loading(const std::filesystem::path& path, std::uint64_t generation, ChildListing result);

    // Photos that left `folder` (canonical) come off its listed count.
    void count_removed(const std::filesystem::path& folder, std::uint64_t removed);

    // `path`, then, when it is expanded and listed, each child followed by
    // its own visible rows.
    void push_visible(const std::filesystem::path& path, std::vector<std::filesystem::path>& rows) const;
    [[nodiscard]] std::vector<std::filesystem::path> visible_rows() const;

    // Focus keys over the visible rows; false when there are none.
    bool move_focus(std::int64_t delta);
    bool focus_edge(bool last);
    // Never above the root.
    bool select_parent();

    // Selects `path` when it lies within the root and is an existing
    // directory, else the root; true when `path` was kept. The focus stays.
    bool restore_current(const std::filesystem::path& path);
};

}  // namespace kavelon_app
