/*
 * Gives finished files their final name, reporting a name in use as Taken instead of as an error,
 * and creates temporary folders. System call failures come back as error codes taken from errno.
 */
#include "kavelon_export/new_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace kavelon_export {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::mutex hook_mutex;
std::function<void(const fs::path&)> before_place;

void run_hook(const fs::path& target) {
    std::function<void(const fs::path&)> hook;
    {
        std::lock_guard lock(hook_mutex);
        // Copied under the lock but called outside it, so a hook may replace itself without a
        // deadlock.
        hook = before_place;
    }
    if (hook) hook(target);
}

}  // namespace

// Tries renameat2 first, then a hard link where the kernel or file system lacks that call or flag,
// then a plain rename where links are refused. When the result is Taken, `from` stays where it
// was.
std::expected<Placement, std::error_code> place_new(const fs::path& from, const fs::path& to) {
    run_hook(to);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Placement::Placed;
    if (errno == EEXIST) return Placement::Taken;
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
    if (::link(from.c_str(), to.c_str()) == 0) {
        discard(from);
        return Placement::Placed;
    }
    if (errno == EEXIST) return Placement::Taken;
    if (errno != EPERM && errno != EOPNOTSUPP) return std::unexpected(last_error());
    struct stat st {};
    // lstat doesn't follow links, so a dangling symlink also counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return Placement::Taken;
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return Placement::Placed;
}

std::expected<fs::path, std::error_code> new_temp_folder(std::string_view prefix) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(ec);
    std::string pattern = (temp / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen name into `pattern` itself.
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_error());
    return fs::path(pattern);
}

void discard(const fs::path& path) { (void)::unlink(path.c_str()); }

namespace testing {
void set_before_place(std::function<void(const fs::path&)> hook) {
    std::lock_guard lock(hook_mutex);
    before_place = std::move(hook);
}
}  // namespace testing

}  // namespace kavelon_export
