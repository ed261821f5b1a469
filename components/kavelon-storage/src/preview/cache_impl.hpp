#pragma once
// State of one PreviewCache, shared by its per-entry and maintenance files.

#include <sqlite3.h>

#include "kavelon_storage/preview_cache.hpp"
#include "kavelon_storage/sqlite.hpp"
#include "sqlite/statement.hpp"

namespace kavelon_storage {

struct PreviewCache::Impl {
    // Prepared once per connection and reused; touched only under the lock.
    struct Statements {
        sqlite::Statement select_entry;
        sqlite::Statement touch_entry;
        sqlite::Statement delete_entry;
        sqlite::Statement upsert_entry;
        sqlite::Statement select_path;
    };

    Impl(sqlite::Connection conn, std::filesystem::path dir, PreviewClock c)
        : slot(std::move(conn)), files_dir(std::move(dir)), clock(std::move(c)) {}

    StorageResult<sqlite::LockedConnection> connection() const { return sqlite::LockedConnection::acquire(slot); }
    std::int64_t now() const { return (*clock)(); }

    // The statement in `slot`, prepared on first use.
    static StorageResult<sqlite::Statement*> cached(sqlite3* db, sqlite::Statement& stmt, std::string_view sql) {
        if (!stmt) {
            auto prepared = sqlite::Statement::prepare(db, sql, true);
            if (!prepared) return std::unexpected(prepared.error());
            stmt = std::move(*prepared);
        }
        return &stmt.reset();
    }

    // Deletes one row by key and relative path, as read from the index.
    StorageResult<void> delete_row(sqlite3* db, std::int64_t key, std::string_view relative) const;

    mutable sqlite::ConnectionSlot slot;
    std::filesystem::path files_dir;
    PreviewClock clock;
    mutable Statements statements;  // declared after the slot: finalized first
};

inline constexpr std::string_view kDeleteEntrySql =
    "DELETE FROM previews WHERE content_hash = ?1 AND relative_path = ?2";

inline std::int64_t key_bits(std::uint64_t key) { return static_cast<std::int64_t>(key); }

}  // namespace kavelon_storage
