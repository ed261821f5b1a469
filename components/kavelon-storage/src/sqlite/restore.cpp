// Restore of the catalogue from a checked backup. The copy is made, opened
// and synced beside the live file first; only then is the live file given
// its "bak" name and the copy renamed over it, so the live name holds a
// whole catalogue at every moment.

#include "sqlite/restore.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "kavelon_base/log.hpp"
#include "sqlite/backup_check.hpp"
#include "sqlite/internal.hpp"

namespace kavelon_storage::sqlite {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG_TARGET = "kavelon_storage::sqlite::store";
constexpr std::array<std::string_view, 2> SIDE_FILES = {"-wal", "-shm"};

std::error_code errno_code(int err) { return {err, std::generic_category()}; }

std::error_code sync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_code(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    return rc == 0 ? std::error_code() : errno_code(err);
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// The cause of a failed copy as the file system gave it: SQLite reports a
// full disk as a code of its own and keeps the system's error number only
// for other I/O faults.
StorageError copy_failure(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL) return StorageError::io(std::make_error_code(std::errc::no_space_on_device));
    const int system = sqlite3_system_errno(db);
    if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN))
        return StorageError::io(errno_code(system));
    return last_error(db);
}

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
// new copy, so they go with it.
std::error_code remove_temporary(const fs::path& part) {
    for (std::string_view side : {"", "-journal", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(append_suffix(part, side), ec);
        if (ec) return ec;
    }
    return {};
}

// The copy's name beside the live file; never the file the user chose.
fs::path temporary_for(const fs::path& live, const fs::path& backup) {
    fs::path part = append_suffix(live, ".part");
    if (same_file(part, backup)) part = append_suffix(part, ".part");
    return part;
}

// Copies the checked backup, opens the copy once (integrity gate, WAL,
// migrations) and syncs it. The live files are not touched.
StorageResult<void> prepare_copy(const RestoreFileOps& ops, sqlite3* source, const fs::path& part) {
    if (auto ec = remove_temporary(part)) return std::unexpected(StorageError::io(ec));
    const auto fail = [&](StorageError e) -> StorageResult<void> {
        (void)remove_temporary(part);
        return std::unexpected(std::move(e));
    };
    if (auto copied = ops.copy(source, part); !copied) return fail(copied.error());
    // Closing the only connection checkpoints the copy's log into it.
    if (auto opened = SqliteLocalStore::open_once(part); !opened) return fail(opened.error());
    if (auto ec = sync_path(part, 0)) return fail(StorageError::io(ec));
    return {};
}

struct SetAside {
    fs::path bak;
    bool linked = false;  // the live name still holds the previous file
};

bool links_unsupported(const std::error_code& ec) {
    return ec == std::errc::operation_not_permitted || ec == std::errc::operation_not_supported ||
           ec == std::errc::too_many_links;
}

// Gives the live file its "bak" name while the live name keeps it (a hard
// link), side files first: a log left at the live name would be replayed
// into the restored file. Where the file system has no hard links the file
// is renamed instead; a stop before the copy is in place is then finished
// at the next start.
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

// Attaches the store to the live file again, but only when it is there:
// opening a missing name would create an empty catalogue in its place.
void reattach_existing(LockedConnection& slot, const fs::path& live) {
    if (!metadata_readable(live)) {
        LOG_ERROR(LOG_TARGET, "файл кэша не найден после неудачного восстановления file={}", log_token(live));
        return;
    }
    SqliteLocalStore::reattach(slot, live);
}

// With the copy ready at `part`: the live connection is closed, the live
// file set aside and the copy renamed over it, then attached.
StorageResult<void> swap_in(LockedConnection& locked, const fs::path& live, const fs::path& part,
                            const fs::path& backup, const RestoreFileOps& ops) {
    auto placeholder = open_connection(":memory:", OpenOptions{});
    if (!placeholder) {
        (void)remove_temporary(part);
        return std::unexpected(placeholder.error());
    }
    {
        // Closing the live connection checkpoints its log into the file.
        Connection previous = std::exchange(locked.connection(), std::move(*placeholder));
    }
    auto aside = set_aside(ops, live);
    if (!aside) {
        (void)remove_temporary(part);
        reattach_existing(locked, live);
        return std::unexpected(StorageError::io(aside.error()));
    }
    if (auto ec = ops.rename(part, live)) {
        (void)remove_temporary(part);
        undo_set_aside(ops, live, *aside);
        reattach_existing(locked, live);
        return std::unexpected(StorageError::io(ec));
    }
    (void)sync_path(folder_of(live), O_DIRECTORY);

    auto restored = SqliteLocalStore::open_once(live);
    StorageResult<Connection> conn = restored ? into_connection(std::move(*restored))
                                              : StorageResult<Connection>(std::unexpected(restored.error()));
    if (!conn) {
        put_back(ops, aside->bak, live);
        reattach_existing(locked, live);
        return std::unexpected(conn.error());
    }
    locked.connection() = std::move(*conn);
    prune_recovery_copies_sparing(live, "bak", backup);
    return {};
}

// Renames without ever replacing: another instance starting at the same
// moment may have put a file there first.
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

}  // namespace

RestoreFileOps RestoreFileOps::system() {
    return {
        [](const fs::path& from, const fs::path& to) {
            std::error_code ec;
            fs::rename(from, to, ec);
            return ec;
        },
        [](const fs::path& existing, const fs::path& name) {
            std::error_code ec;
            fs::create_hard_link(existing, name, ec);
            return ec;
        },
        copy_database,
    };
}

StorageResult<void> copy_database(sqlite3* source, const fs::path& to) {
    auto dest = open_connection(to, OpenOptions{});
    if (!dest) return std::unexpected(dest.error());
    sqlite3* db = dest->get();
    // Nothing but the copy is written: it is no catalogue until complete.
    if (auto ok = execute_batch(db, "PRAGMA journal_mode = OFF;"); !ok) return std::unexpected(copy_failure(db));
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", source, "main");
    if (backup == nullptr) return std::unexpected(copy_failure(db));
    (void)sqlite3_backup_step(backup, -1);
    if (sqlite3_backup_finish(backup) != SQLITE_OK) return std::unexpected(copy_failure(db));
    return {};
}

StorageResult<void> restore_with(const SqliteLocalStore& store, const fs::path& backup, const RestoreFileOps& ops) {
    const fs::path& live = store.path();
    if (same_file(live, backup)) {
        return std::unexpected(StorageError::invalid_backup("нельзя восстановить базу из неё самой"));
    }
    auto source = open_checked_backup(backup);
    if (!source) return std::unexpected(source.error());

    auto locked = store.connection();
    if (!locked) return std::unexpected(locked.error());
    const fs::path part = temporary_for(live, backup);
    if (auto ready = prepare_copy(ops, source->get(), part); !ready) return ready;
    *source = Connection();
    return swap_in(*locked, live, part, backup, ops);
}

void finish_interrupted_restore(const fs::path& live) {
    if (metadata_readable(live)) return;
    const fs::path part = append_suffix(live, ".part");
    if (!is_plain_file(part)) return;
    if (validate_backup(part)) {
        if (move_into_place(part, live)) {
            LOG_WARN(LOG_TARGET, "восстановление кэша было прервано, его копия поставлена на место path={}",
                     log_token(live));
        }
        return;
    }
    auto kept = quarantine(part);
    if (!kept) return;
    LOG_WARN(LOG_TARGET, "незавершённая копия восстановления кэша сохранена для диагностики path={} quarantined={}",
             log_token(part), log_token(*kept));
    auto copies = recovery_copies(live, "bak");
    if (copies.empty()) return;
    const auto newest = std::ranges::max_element(copies, {}, &std::pair<std::uint32_t, fs::path>::first);
    if (move_into_place(newest->second, live)) {
        LOG_WARN(LOG_TARGET, "кэш возвращён из копии, отложенной восстановлением path={} copy={}", log_token(live),
                 log_token(newest->second));
    }
}

}  // namespace kavelon_storage::sqlite
