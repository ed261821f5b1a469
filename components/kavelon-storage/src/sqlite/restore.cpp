// Restore of the catalogue from a checked backup. The copy is made, opened
// and synced beside the live file first; only then is the live file given
// its "bak" name and the copy renamed over it, so the live name holds a
// whole catalogue at every moment.

#include "sqlite/restore.hpp"

#include <fcntl.h>

#include "kavelon_base/log.hpp"
#include "kavelon_i18n/keys.hpp"
#include "sqlite/backup_check.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/restore_files.hpp"

namespace kavelon_storage::sqlite {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG_TARGET = "kavelon_storage::sqlite::store";

// The cause of a failed copy as the file system gave it: SQLite reports a
// full disk as a code of its own and keeps the system's error number only
// for other I/O faults.
StorageError copy_failure(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL) return StorageError::io(std::make_error_code(std::errc::no_space_on_device));
    const int system = sqlite3_system_errno(db);
    if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN))
        return StorageError::io(std::error_code(system, std::generic_category()));
    return last_error(db);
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
        return std::unexpected(StorageError::invalid_backup(i18n::Message(i18n::keys::backup_cannot_restore_from_itself)));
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

}  // namespace kavelon_storage::sqlite
