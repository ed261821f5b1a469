/*
 * Opens the catalogue file, brings it to the current schema and holds its connection for the rest
 * of the store. open_in first lets an interrupted restore finish, then calls open_once, and for a
 * damaged file it sets that file aside and tries once more. open_once runs the checks, the
 * connection settings and the migrations in a fixed order and builds the store last, so a store
 * does not exist around a half-prepared connection. Store methods reach the connection through
 * connection(), which locks the shared slot. reattach and into_connection swap a freshly opened
 * connection into a slot that is already locked.
 */
#include <system_error>

#include "kavelon_base/log.hpp"
#include "kavelon_storage/location.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/restore.hpp"

namespace kavelon_storage {

namespace fs = std::filesystem;

SqliteLocalStore::SqliteLocalStore(Token, fs::path path, sqlite::Connection conn)
    : path_(std::move(path)), slot_(std::move(conn)) {}

StorageResult<std::shared_ptr<SqliteLocalStore>> SqliteLocalStore::open_default() {
    return open_in(location::default_data_dir());
}

StorageResult<std::shared_ptr<SqliteLocalStore>> SqliteLocalStore::open_in(
    const std::optional<fs::path>& data_dir, const sqlite::OpenOptions& options) {
    if (!data_dir) return std::unexpected(StorageError::no_data_dir());
    const fs::path file = *data_dir / "cache.db";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(StorageError::io(ec));

    // Must come before the open, which creates a missing file. With an empty cache.db in place the
    // restore would look finished, and its copy would not be picked up.
    sqlite::finish_interrupted_restore(file);
    auto store = open_once(file, options);
    if (store) return store;
    // Only a file SQLite cannot read is set aside. A locked, unreadable or
    // newer catalogue stays as it is and its error is reported instead.
    if (!store.error().file_damaged()) return store;

    auto quarantined = sqlite::quarantine(file);
    if (!quarantined) return std::unexpected(quarantined.error());
    LOG_WARN("kavelon_storage::sqlite::store",
             "кэш повреждён, база сохранена для диагностики и пересоздана path={} quarantined={} error={}",
             sqlite::log_token(file), sqlite::log_token(*quarantined), store.error().display());
    // The damaged file has been moved away, so this starts a new catalogue. A second failure is
    // returned as it is, without another round.
    return open_once(file, options);
}

StorageResult<std::shared_ptr<SqliteLocalStore>> SqliteLocalStore::open_once(
    const fs::path& path, const sqlite::OpenOptions& options) {
    // Asked before opening, because opening creates the file. A file that did not exist has
    // nothing to verify.
    const bool existed = sqlite::metadata_readable(path);

    auto conn = sqlite::open_connection(path, options);
    if (!conn) return std::unexpected(conn.error());
    sqlite3* db = conn->get();
    if (existed) {
        if (auto ok = sqlite::verify_integrity(db); !ok) return std::unexpected(ok.error());
    }
    // Stands before the journal mode change and the migrations, which may write, so that a newer
    // catalogue is left untouched.
    if (auto ok = sqlite::refuse_newer_schema(db); !ok) return std::unexpected(ok.error());
    // WAL mode is stored in the file, but foreign_keys belongs to the connection and has to be set
    // on each open. Both can be repeated without harm, as the retry requires.
    if (auto ok = sqlite::execute_batch_exclusive(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;",
                                                  options.busy_timeout);
        !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = sqlite::migrate(db); !ok) return std::unexpected(ok.error());
    return std::make_shared<SqliteLocalStore>(Token{}, path, std::move(*conn));
}

StorageResult<sqlite::LockedConnection> SqliteLocalStore::connection() const {
    return sqlite::LockedConnection::acquire(slot_);
}

// The caller already holds the slot's lock. On failure the slot keeps the connection it had and no
// error is returned. A damaged file is not set aside here, since open_once is used and not
// open_in.
void SqliteLocalStore::reattach(sqlite::LockedConnection& slot, const fs::path& path,
                                const sqlite::OpenOptions& options) {
    auto fresh = open_once(path, options);
    if (!fresh) return;
    auto conn = sqlite::into_connection(std::move(*fresh));
    if (!conn) return;
    slot.connection() = std::move(*conn);
}

namespace sqlite {

// Takes the connection out of a store that is then dropped; the store is left with an empty one,
// which closes as nothing. The lock is a local and is released before the store parameter, which
// holds the mutex, can go away.
StorageResult<Connection> into_connection(std::shared_ptr<SqliteLocalStore> store) {
    auto locked = LockedConnection::acquire(store->slot_);
    if (!locked) return std::unexpected(locked.error());
    return std::move(locked->connection());
}

}  // namespace sqlite

}  // namespace kavelon_storage
