/*
 * Holds the state of a folder tree below one root: the current folder, the focused row, the
 * expanded folders and what is known of their children. Nearly all changes first check that the
 * path lies under the root. Listings arrive in two stages, a numbered start and a finish that must
 * bring the same number, so the reading can happen elsewhere. Focus moves over the rows as an
 * expanded tree shows them.
 */
#include "kavelon_app/chrome/directory_tree.hpp"

#include <algorithm>
#include <system_error>

namespace kavelon_app {

// Compares whole components, so /a/bc is not within /a/b although the text begins the same. The
// root counts as within itself, and the disk is not consulted.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

bool DirectoryTreeState::select(const std::filesystem::path& path) {
    if (!lies_within(path, root)) return false;
    current = path;
    focused = path;
    return true;
}

bool DirectoryTreeState::set_focused(const std::filesystem::path& path) {
    if (!lies_within(path, root)) return false;
    focused = path;
    return true;
}

void DirectoryTreeState::toggle_expanded(const std::filesystem::path& path) {
    if (!lies_within(path, root)) return;
    // erase returns 0 when the folder was not expanded, and only then is it added.
    if (!expanded.erase(path)) expanded.insert(path);
}

const ChildrenState* DirectoryTreeState::children_state(const std::filesystem::path& path) const {
    const auto it = children.find(path);
    return it == children.end() ? nullptr : &it->second;
}

// Null means not listed, still loading or failed; an empty list means the folder was read and has
// no subfolders.
const std::vector<DirectoryNode>* DirectoryTreeState::loaded_children(const std::filesystem::path& path) const {
    const auto* state = children_state(path);
    const auto* loaded = state ? std::get_if<tree::Loaded>(state) : nullptr;
    return loaded ? &loaded->children : nullptr;
}

std::optional<std::uint64_t> DirectoryTreeState::begin_loading(const std::filesystem::path& path) {
    if (!lies_within(path, root)) return std::nullopt;
    // One counter serves the whole tree, and a new start replaces whatever was recorded. If a
    // folder is started as 4 and again as 5, result 4 is turned away in finish_loading.
    children.insert_or_assign(path, tree::Loading{++generation});
    return generation;
}

bool DirectoryTreeState::finish_loading(const std::filesystem::path& path, std::uint64_t number, ChildListing result) {
    const auto it = children.find(path);
    if (it == children.end()) return false;
    const auto* waiting = std::get_if<tree::Loading>(&it->second);
    // A late result must not overwrite a newer listing or one already finished.
    if (!waiting || waiting->generation != number) return false;
    if (result) {
        it->second = tree::Loaded{std::move(*result)};
    } else {
        it->second = tree::Failed{std::move(result.error())};
    }
    return true;
}

void DirectoryTreeState::count_removed(const std::filesystem::path& folder, std::uint64_t removed) {
    const auto listed = children.find(folder.parent_path());
    auto* loaded = listed == children.end() ? nullptr : std::get_if<tree::Loaded>(&listed->second);
    if (!loaded) return;
    for (DirectoryNode& node : loaded->children) {
        // The counts are unsigned, so no more is taken off than is there: 3 less 5 removed gives
        // 0.
        if (node.path == folder) node.photo_count -= std::min(node.photo_count, removed);
    }
}

// Lists a folder before its children, the order the panel draws them in, so the arrows follow the
// screen. An expanded folder without a finished listing adds only itself.
void DirectoryTreeState::push_visible(const std::filesystem::path& path,
                                      std::vector<std::filesystem::path>& rows) const {
    rows.push_back(path);
    if (!expanded.contains(path)) return;
    if (const auto* listed = loaded_children(path)) {
        for (const DirectoryNode& child : *listed) push_visible(child.path, rows);
    }
}

std::vector<std::filesystem::path> DirectoryTreeState::visible_rows() const {
    std::vector<std::filesystem::path> rows;
    push_visible(root, rows);
    return rows;
}

bool DirectoryTreeState::move_focus(std::int64_t delta) {
    const auto rows = visible_rows();
    if (rows.empty()) return false;
    const auto last = static_cast<std::int64_t>(rows.size()) - 1;
    const auto at = focused ? std::find(rows.begin(), rows.end(), *focused) : rows.end();
    // Used when nothing is focused or the focused row is hidden in a collapsed folder: down starts
    // at the first row, up at the last.
    std::int64_t index = delta < 0 ? last : 0;
    // Stops at the ends instead of wrapping: in five rows, index 4 plus 1 stays 4.
    if (at != rows.end()) index = std::clamp<std::int64_t>((at - rows.begin()) + delta, 0, last);
    return set_focused(rows[static_cast<std::size_t>(index)]);
}

bool DirectoryTreeState::focus_edge(bool last) {
    const auto rows = visible_rows();
    if (rows.empty()) return false;
    return set_focused(last ? rows.back() : rows.front());
}

bool DirectoryTreeState::select_parent() {
    const std::filesystem::path parent = current.parent_path();
    // A file system root is its own parent, and the parent of the tree's root lies outside the
    // tree; both end the climb.
    if (parent.empty() || parent == current || !lies_within(parent, root)) return false;
    return select(parent);
}

// Unlike select, this asks the disk whether the folder still exists, falls back to the root if
// not, and leaves the focus alone.
bool DirectoryTreeState::restore_current(const std::filesystem::path& path) {
    std::error_code ec;
    if (lies_within(path, root) && std::filesystem::is_directory(path, ec)) {
        current = path;
        return true;
    }
    current = root;
    return false;
}

}  // namespace kavelon_app
