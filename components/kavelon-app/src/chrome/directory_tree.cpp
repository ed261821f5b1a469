#include "kavelon_app/chrome/directory_tree.hpp"

#include <system_error>

namespace kavelon_app {

bool lies_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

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
