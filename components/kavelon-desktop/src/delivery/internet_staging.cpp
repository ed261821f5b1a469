#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "kavelon_desktop/delivery/internet_run.hpp"

namespace kavelon_desktop::internet {

namespace {

constexpr int kMaxAttempts = 1000;

// The entry `name` under the open folder `parent`: a folder is emptied and
// removed, anything else (a link too) unlinked where it stands.
void remove_entry(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        (void)::unlinkat(parent, name, 0);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    for (const auto& n : names) remove_entry(::dirfd(dir), n.c_str());
    ::closedir(dir);
    (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::expected<std::filesystem::path, std::string> make_staging(const std::filesystem::path& parent,
                                                               std::string_view stem) {
    for (int n = 0; n < kMaxAttempts; ++n) {
        auto path = parent / fmt::format("{}-{}", stem, n);
        // mkdir never follows a link in the last component: a planted one is EEXIST.
        if (::mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
    }
    return std::unexpected(std::string(std::strerror(EEXIST)));
}

void remove_staging(const std::filesystem::path& folder) noexcept {
    if (folder.empty()) return;
    try {
        const auto parent = folder.parent_path().empty() ? std::filesystem::path(".") : folder.parent_path();
        const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        remove_entry(fd, folder.filename().c_str());
        ::close(fd);
    } catch (...) {
    }
}

}  // namespace kavelon_desktop::internet
