#pragma once
// SQLite plumbing shared by the catalogue and the preview index: the owned
// connection, the one-lock slot every statement runs under, the integrity
// gate, schema migration and the recovery copies left beside a damaged file.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_storage/storage_error.hpp"

struct sqlite3;

namespace kavelon_storage::sqlite {

inline constexpr std::int64_t SCHEMA_VERSION = 9;
inline constexpr std::size_t KEPT_RECOVERY_COPIES = 3;

struct Migration {
    std::int64_t version;
    std::string_view sql;
};
extern const std::array<Migration, 9> MIGRATIONS;

struct OpenOptions {
    std::chrono::milliseconds busy_timeout{5000};
};

// Owns one sqlite3 handle; closing happens on destruction.
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }

private:
    sqlite3* db_ = nullptr;
};

// The connection and its lock. A holder that leaves by an exception marks
// the slot broken; every later lock then fails.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    explicit ConnectionSlot(Connection conn) : conn_(std::move(conn)) {}

private:
    friend class LockedConnection;
    std::mutex mutex_;
    bool poisoned_ = false;
    Connection conn_;
};

class LockedConnection {
public:
    // StorageError::Corrupt "блокировка соединения повреждена" when broken.
    static StorageResult<LockedConnection> acquire(ConnectionSlot& slot);

    LockedConnection(LockedConnection&& other) noexcept;
    LockedConnection& operator=(LockedConnection&&) = delete;
    ~LockedConnection();

    sqlite3* get() const { return slot_->conn_.get(); }
    Connection& connection() { return slot_->conn_; }

    // Tests and fault paths: marks the slot broken as an unexpected fault would.
    void poison() { slot_->poisoned_ = true; }

private:
    LockedConnection(ConnectionSlot& slot, std::unique_lock<std::mutex> lock);

    ConnectionSlot* slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
};

StorageError poisoned_lock_error();

// Read-write, created when absent, plain file name (never a URI), no
// SQLite-level mutex, extended result codes and the busy timeout set,
// schema SQL untrusted and defensive mode on (see harden).
StorageResult<Connection> open_connection(const std::filesystem::path& path, const OpenOptions& options);

// Untrusted schema (no non-innocuous functions from triggers, views or
// column definitions) and defensive mode (no direct schema writes).
StorageResult<void> harden(sqlite3* db);

// The connection's last error as StorageError::Sqlite.
StorageError last_error(sqlite3* db);
StorageResult<void> execute_batch(sqlite3* db, std::string_view sql);
// execute_batch for a batch that needs the file to itself, such as the
// switch to WAL: SQLite refuses it as busy at once, without waiting, when
// another connection is about to do the same, so it is tried again until
// `patience` has passed.
StorageResult<void> execute_batch_exclusive(sqlite3* db, std::string_view sql, std::chrono::milliseconds patience);
StorageResult<std::int64_t> user_version(sqlite3* db);

// "PRAGMA quick_check(1)" must answer "ok".
StorageResult<void> verify_integrity(sqlite3* db);
// Brings the catalogue to SCHEMA_VERSION; refuses a newer one.
StorageResult<void> migrate(sqlite3* db);

// Moves a damaged file (with its -wal/-shm) aside as the next "corrupt" copy.
StorageResult<std::filesystem::path> quarantine(const std::filesystem::path& path);
// The same for the live file set aside by a restore, as a "bak" copy.
StorageResult<std::filesystem::path> move_aside(const std::filesystem::path& path);
std::filesystem::path unique_recovery_target(const std::filesystem::path& path, std::string_view tag);
std::vector<std::pair<std::uint32_t, std::filesystem::path>> recovery_copies(
    const std::filesystem::path& path, std::string_view tag);
void prune_recovery_copies(const std::filesystem::path& path, std::string_view tag);
StorageResult<void> rename_with_sidecars(const std::filesystem::path& from, const std::filesystem::path& to);
std::filesystem::path append_suffix(const std::filesystem::path& path, std::string_view suffix);

// RFC 3339 UTC text without fraction, years 0000..9999 only.
std::optional<std::string> timestamp_to_text(std::int64_t seconds);

}  // namespace kavelon_storage::sqlite
