/*
 * Owns SQLite handles, lends a shared one to a single caller at a time and gives the helpers that
 * open, configure and query it. Opening goes through open_with_flags, which puts the handle under
 * a Connection at once and then sets error codes, waiting time and hardening before anybody can
 * use it. Shared use goes through LockedConnection::acquire, which holds the slot's mutex for as
 * long as the lock object lives. An exception that leaves such a scope marks the slot as poisoned,
 * and later acquisitions are refused. SQL failures are turned into StorageError by last_error,
 * which must run before another call on the same handle replaces the error.
 */
#include <fmt/format.h>
#include <sqlite3.h>

#include <exception>
#include <thread>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_storage/sqlite.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/statement.hpp"

namespace kavelon_storage::sqlite {

// The old handle is closed before the new one is taken, and the source is left null so that a
// handle is closed by one owner. The self check keeps an object from closing the handle it is
// about to keep.
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

// Closing null does nothing, which covers moved-from objects. The v2 call also accepts statements
// that are still alive: SQLite frees the handle once the last of them is finalized.
Connection::~Connection() { sqlite3_close_v2(db_); }

StorageError poisoned_lock_error() { return StorageError::corrupt(i18n::Message(i18n::keys::connection_lock_damaged)); }

// The count of exceptions in flight is stored so that the destructor can tell a new one from one
// already under way. Entered at 0 and left at 1 poisons the slot; entered at 1 by cleanup code
// during unwinding and left at 1 does not.
LockedConnection::LockedConnection(ConnectionSlot& slot, std::unique_lock<std::mutex> lock)
    : slot_(&slot), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

// The moved-from object no longer owns the lock, so its destructor leaves the slot alone. The new
// one keeps the original count, since it stands for the same operation.
LockedConnection::LockedConnection(LockedConnection&& other) noexcept
    : slot_(other.slot_), lock_(std::move(other.lock_)), exceptions_at_entry_(other.exceptions_at_entry_) {}

LockedConnection::~LockedConnection() {
    // Leaving by an exception means the operation stopped half-way; the
    // connection's state is unknown from here on.
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) slot_->poisoned_ = true;
}

StorageResult<LockedConnection> LockedConnection::acquire(ConnectionSlot& slot) {
    // The mutex is taken before the flag is read because the flag is written by a destructor that
    // still holds that mutex.
    std::unique_lock lock(slot.mutex_);
    if (slot.poisoned_) return std::unexpected(poisoned_lock_error());
    return LockedConnection(slot, std::move(lock));
}

// A null handle means SQLite could not even allocate the connection, so there is no object to ask
// and the out-of-memory code stands in.
StorageError last_error(sqlite3* db) {
    if (db == nullptr) return StorageError::sqlite(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    return StorageError::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

StorageResult<void> harden(sqlite3* db) {
    // A restored backup is a file from outside: SQL stored in its schema
    // must not run with the program's rights, nor may statements rewrite
    // the schema behind SQLite's back.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        return std::unexpected(last_error(db));
    }
    return {};
}

StorageResult<Connection> open_connection(const std::filesystem::path& path, const OpenOptions& options) {
    return open_with_flags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, options);
}

StorageResult<Connection> open_with_flags(const std::filesystem::path& path, int flags,
                                          const OpenOptions& options) {
    std::string name = path.string();
    // SQLite takes a zero-terminated name, so "a.db" followed by a zero byte and more text would
    // open "a.db", a different file from the one asked for.
    if (name.find('\0') != std::string::npos) {
        return std::unexpected(StorageError::sqlite(SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN)));
    }
    // This SQLite is built to read URI names even without SQLITE_OPEN_URI;
    // a relative name that looks like one is made plainly relative instead.
    if (name.starts_with("file:")) name.insert(0, "./");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    // Taken over before rc is looked at: SQLite usually hands out a handle even when opening
    // fails, and that one must be closed as well.
    Connection conn(raw);
    if (rc != SQLITE_OK) {
        if (raw != nullptr) sqlite3_extended_result_codes(raw, 1);
        return std::unexpected(raw != nullptr
                                   ? StorageError::sqlite(sqlite3_extended_errcode(raw), sqlite3_errmsg(raw))
                                   : last_error(nullptr));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
    if (auto ok = harden(raw); !ok) return std::unexpected(ok.error());
    return conn;
}

StorageResult<void> execute_batch(sqlite3* db, std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(last_error(db));
    }
    return {};
}

// Repeats the whole batch while the database is busy, so its statements must bear being run again.
// At least one attempt is made even with zero patience. The deadline is tested between attempts,
// so an attempt that itself waits on the busy timeout can end later than that.
StorageResult<void> execute_batch_exclusive(sqlite3* db, std::string_view sql, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto done = execute_batch(db, sql);
        // Extended codes keep the basic code in the low byte: SQLITE_BUSY_RECOVERY is 261, and 261
        // & 0xff is 5, SQLITE_BUSY. Other errors end the loop at once, as waiting would not cure
        // them.
        if (done || (done.error().sqlite_code() & 0xff) != SQLITE_BUSY) return done;
        if (std::chrono::steady_clock::now() >= deadline) return done;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

StorageResult<std::int64_t> user_version(sqlite3* db) {
    auto stmt = Statement::prepare(db, "PRAGMA user_version");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row)
        return std::unexpected(StorageError::sqlite(SQLITE_ERROR, "PRAGMA user_version returned no row"));
    return stmt->column_int64(0);
}

StorageResult<void> verify_integrity(sqlite3* db) {
    // A quicker check than integrity_check, since it does not compare index contents with their
    // tables; the argument 1 stops it at the first problem. A found problem gets the damaged kind
    // of error, while a failure to run the check is passed on as it is.
    auto stmt = Statement::prepare(db, "PRAGMA quick_check(1)");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row)
        return std::unexpected(StorageError::sqlite(SQLITE_ERROR, "PRAGMA quick_check returned no row"));
    const std::string_view report = stmt->column_text(0);
    if (report == "ok") return {};
    return std::unexpected(StorageError::damaged(
        i18n::Message(i18n::keys::cache_damaged_quick_check, {{"report", i18n::Arg::text(report)}})));
}

}  // namespace kavelon_storage::sqlite
