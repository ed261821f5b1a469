#include "sqlite/restore_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "sqlite/internal.hpp"

namespace kavelon_storage::sqlite {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int err) { return {err, std::generic_category()}; }

bool links_unsupported(const std::error_code& ec) {
    return ec == std::errc::operation_not_permitted || ec == std::errc::operation_not_supported ||
           ec == std::errc::too_many_links;
}

}  // namespace

std::error_code sync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_code(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    return rc == 0 ? std::error_code() : errno_code(err);
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Moves the side files that exist; on a failure part-way the ones already
// moved go back.
std::error_code move_side_files(const RestoreFileOps& ops, const fs::path& from, const fs::path& to) {
    std::size_t moved = 0;
    std::error_code failure;
    for (; moved < SIDE_FILES.size(); ++moved) {
        const fs::path source = append_suffix(from, SIDE_FILES[moved]);
        if (!metadata_readable(source)) continue;
        failure = ops.rename(source, append_suffix(to, SIDE_FILES[moved]));
        if (failure) break;
    }
    if (!failure) return {};
    while (moved-- > 0) {
        const fs::path back = append_suffix(to, SIDE_FILES[moved]);
        if (metadata_readable(back)) (void)ops.rename(back, append_suffix(from, SIDE_FILES[moved]));
    }
    return failure;
}

// A journal or log left beside an old temporary would be replayed into the
// new copy.
std::error_code remove_temporary(const fs::path& part) {
    for (std::string_view side : {"", "-journal", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(append_suffix(part, side), ec);
        if (ec) return ec;
    }
    return {};
}

// Side files go first: a log left at the live name would be replayed into
// the restored file. Where the file system has no hard links the file is
// renamed instead; a stop before the copy is in place is then finished at
// the next start.
std::expected<SetAside, std::error_code> set_aside(const RestoreFileOps& ops, const fs::path& live) {
    SetAside aside{unique_recovery_target(live, "bak")};
    if (auto ec = move_side_files(ops, live, aside.bak)) return std::unexpected(ec);
    std::error_code ec = ops.link(live, aside.bak);
    aside.linked = !ec;
    if (ec && links_unsupported(ec)) ec = ops.rename(live, aside.bak);
    if (ec) {
        (void)move_side_files(ops, aside.bak, live);
        return std::unexpected(ec);
    }
    return aside;
}

void undo_set_aside(const RestoreFileOps& ops, const fs::path& live, const SetAside& aside) {
    std::error_code ignored;
    if (aside.linked) {
        fs::remove(aside.bak, ignored);
    } else {
        (void)ops.rename(aside.bak, live);
    }
    (void)move_side_files(ops, aside.bak, live);
}

// Puts the "bak" copy back under the live name, replacing the restored
// file; errors are ignored. The restored file's side files go first.
void put_back(const RestoreFileOps& ops, const fs::path& bak, const fs::path& live) {
    std::error_code ignored;
    for (std::string_view side : SIDE_FILES) fs::remove(append_suffix(live, side), ignored);
    if (metadata_readable(bak)) (void)ops.rename(bak, live);
    (void)move_side_files(ops, bak, live);
}

bool move_into_place(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        std::error_code ec;
        if (metadata_readable(to)) return false;
        fs::rename(from, to, ec);
        if (ec) return false;
    }
    for (std::string_view side : SIDE_FILES) {
        std::error_code ignored;
        if (metadata_readable(append_suffix(from, side)))
            fs::rename(append_suffix(from, side), append_suffix(to, side), ignored);
    }
    return true;
}

}  // namespace kavelon_storage::sqlite
