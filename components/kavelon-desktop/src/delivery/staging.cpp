/*
 * Creates a delivery's temporary folder on demand and deletes it again. `ensure` and `remove` meet
 * under one mutex: the first records the path it made, the second marks the folder as removed and
 * then deletes that path. Deletion works through open directory descriptors, so entries are looked
 * up relative to the folder being emptied and not by full path.
 */
#include "delivery/staging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kavelon_desktop::delivery {

namespace fs = std::filesystem;

namespace {

// Enough for names planted by someone else; never loops for ever.
constexpr int MAX_TRIES = 1000;

// Empties the folder open at `dir` (consumed), depth first.
void empty_folder(int dir) {
    // On success the stream owns the descriptor and closedir closes it; only on failure must it be
    // closed by hand.
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry was swapped for a link after the check
            // above.
            const int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) empty_folder(child);
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

}  // namespace

fs::path staging_directory(std::uint64_t number) {
    return fs::temp_directory_path() / ("kavelon-delivery-" + std::to_string(::getpid()) + "-" + std::to_string(number));
}

// `sequence_` is declared before `planned_`, so it is already set when the name is built. A
// counter at 0 gives number 1.
StagingFolder::StagingFolder(std::shared_ptr<std::atomic<std::uint64_t>> sequence)
    : sequence_(std::move(sequence)), planned_(staging_directory(sequence_->fetch_add(1) + 1)) {}

std::expected<fs::path, std::error_code> StagingFolder::ensure() {
    std::lock_guard lock(mutex_);
    if (removed_) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    if (created_) return *created_;
    fs::path candidate = planned_;
    for (int i = 0; i < MAX_TRIES; ++i) {
        // mkdir never follows a link and fails on any existing name.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            created_ = candidate;
            return candidate;
        }
        if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
        // After a clash the real folder differs from `planned()`, which keeps the first name;
        // `created()` has the actual one.
        candidate = staging_directory(sequence_->fetch_add(1) + 1);
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::optional<fs::path> StagingFolder::created() const {
    std::lock_guard lock(mutex_);
    return created_;
}

void StagingFolder::remove() {
    std::optional<fs::path> made;
    {
        // The lock covers only the flag and the copy of the path, so other callers do not wait for
        // the deletion.
        std::lock_guard lock(mutex_);
        removed_ = true;
        made = created_;
    }
    if (made) remove_tree(*made);
}

void remove_tree(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) empty_folder(dir);
    ::rmdir(path.c_str());
}

}  // namespace kavelon_desktop::delivery
