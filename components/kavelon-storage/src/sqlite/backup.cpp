// Backup of the catalogue by VACUUM INTO, and restore from a checked backup.

#include <array>

#include "kavelon_base/log.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/restore.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

namespace fs = std::filesystem;

namespace sqlite {

namespace {

constexpr std::array<std::string_view, 3> SIDECARS = {"", "-wal", "-shm"};

StorageError invalid(const StorageError& e) { return StorageError::invalid_backup(e.detail()); }

StorageResult<std::int64_t> count_of(sqlite3* db, std::string_view sql, std::string_view param) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (!param.empty()) stmt->bind(1, param);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::int64_t{0};
    return stmt->column_int64(0);
}

StorageResult<void> check_backup(sqlite3* db) {
    auto stmt = Statement::prepare(db, "PRAGMA integrity_check");
    if (!stmt) return std::unexpected(invalid(stmt.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(invalid(row.error()));
    const std::string report = *row ? std::string(stmt->column_text(0)) : std::string();
    if (report != "ok") {
        return std::unexpected(
            StorageError::invalid_backup(fmt::format("проверка целостности не пройдена: {}", report)));
    }
    stmt = Statement();

    auto version = user_version(db);
    if (!version) return std::unexpected(invalid(version.error()));
    if (*version < 1 || *version > SCHEMA_VERSION) {
        return std::unexpected(
            StorageError::invalid_backup(fmt::format("неподдерживаемая версия схемы: {}", *version)));
    }
    for (std::string_view table : {"resources", "photo_metadata"}) {
        auto n = count_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", table);
        if (!n) return std::unexpected(invalid(n.error()));
        if (*n == 0)
            return std::unexpected(StorageError::invalid_backup(fmt::format("в базе нет таблицы {}", table)));
    }
    // The program's own catalogue has neither; stored SQL of a foreign file
    // would otherwise run on the next write to a restored table.
    auto code = count_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')", {});
    if (!code) return std::unexpected(invalid(code.error()));
    if (*code != 0)
        return std::unexpected(StorageError::invalid_backup("в базе есть триггеры или представления"));
    return {};
}

// Moves a file and its side files; on a failure part-way the files already
// moved are put back, so the live name never stands half-empty.
std::error_code move_all_or_nothing(const RestoreFileOps& ops, const fs::path& from, const fs::path& to) {
    std::size_t moved = 0;
    std::error_code failure;
    for (; moved < SIDECARS.size(); ++moved) {
        const fs::path source = append_suffix(from, SIDECARS[moved]);
        if (!metadata_readable(source)) continue;
        failure = ops.rename(source, append_suffix(to, SIDECARS[moved]));
        if (failure) break;
    }
    if (!failure) return {};
    while (moved-- > 0) {
        const fs::path back = append_suffix(to, SIDECARS[moved]);
        if (metadata_readable(back)) (void)ops.rename(back, append_suffix(from, SIDECARS[moved]));
    }
    return failure;
}

// Puts the "bak" copy back under the live name; errors are ignored. Side
// files left by the failed restored file go first: a foreign -wal beside
// the returned catalogue would be replayed into it.
void put_back(const RestoreFileOps& ops, const fs::path& bak, const fs::path& live) {
    std::error_code ignored;
    for (std::string_view side : {"-wal", "-shm"}) fs::remove(append_suffix(live, side), ignored);
    for (std::string_view side : SIDECARS) {
        const fs::path source = append_suffix(bak, side);
        if (metadata_readable(source)) (void)ops.rename(source, append_suffix(live, side));
    }
}

// Attaches the store to the live file again, but only when it is there:
// opening a missing name would create an empty catalogue in its place.
void reattach_existing(LockedConnection& slot, const fs::path& live) {
    if (!metadata_readable(live)) {
        LOG_ERROR("kavelon_storage::sqlite::store",
                  "файл кэша не найден после неудачного восстановления file={}", log_token(live));
        return;
    }
    SqliteLocalStore::reattach(slot, live);
}

}  // namespace

RestoreFileOps RestoreFileOps::system() {
    return {
        [](const fs::path& from, const fs::path& to) {
            std::error_code ec;
            fs::rename(from, to, ec);
            return ec;
        },
        [](const fs::path& from, const fs::path& to) {
            std::error_code ec;
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            return ec;
        },
    };
}

StorageResult<void> validate_backup(const fs::path& path) {
    auto conn = open_with_flags(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, OpenOptions{});
    if (!conn) return std::unexpected(invalid(conn.error()));
    return check_backup(conn->get());
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::canonical(b, ec);
    if (ec) return false;
    return ca == cb;
}

StorageResult<void> restore_with(const SqliteLocalStore& store, const fs::path& backup,
                                 const RestoreFileOps& ops) {
    const fs::path& live = store.path();
    if (same_file(live, backup)) {
        return std::unexpected(StorageError::invalid_backup("нельзя восстановить базу из неё самой"));
    }
    if (auto ok = validate_backup(backup); !ok) return ok;

    auto locked = store.connection();
    if (!locked) return std::unexpected(locked.error());
    auto placeholder = open_connection(":memory:", OpenOptions{});
    if (!placeholder) return std::unexpected(placeholder.error());
    {
        // Closing the live connection checkpoints its log into the file.
        Connection previous = std::exchange(locked->connection(), std::move(*placeholder));
    }

    const fs::path bak = unique_recovery_target(live, "bak");
    if (auto ec = move_all_or_nothing(ops, live, bak)) {
        reattach_existing(*locked, live);
        return std::unexpected(StorageError::io(ec));
    }

    const fs::path part = append_suffix(live, ".part");
    std::error_code ec = ops.copy_file(backup, part);
    if (!ec) ec = ops.rename(part, live);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        put_back(ops, bak, live);
        reattach_existing(*locked, live);
        return std::unexpected(StorageError::io(ec));
    }

    auto restored = SqliteLocalStore::open_once(live);
    StorageResult<Connection> conn = restored ? into_connection(std::move(*restored))
                                              : StorageResult<Connection>(std::unexpected(restored.error()));
    if (!conn) {
        put_back(ops, bak, live);
        reattach_existing(*locked, live);
        return std::unexpected(conn.error());
    }
    locked->connection() = std::move(*conn);
    // Only now: the chosen backup may itself be the oldest "bak" copy.
    prune_recovery_copies(live, "bak");
    return {};
}

}  // namespace sqlite

StorageResult<void> SqliteLocalStore::backup_to(const fs::path& target) const {
    // Renaming the copy over the open catalogue (or its log) would leave the
    // connection writing to an unlinked file and a stale log beside the copy.
    for (std::string_view side : sqlite::SIDECARS) {
        if (sqlite::same_file(target, sqlite::append_suffix(path_, side))) {
            return std::unexpected(
                StorageError::invalid_backup("нельзя записать резервную копию поверх самой базы"));
        }
    }
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(StorageError::io(ec));
    }
    // Absolute, so the name can never be read as a "file:" URI.
    const fs::path part = sqlite::append_suffix(fs::absolute(target, ec), ".part");
    if (ec) return std::unexpected(StorageError::io(ec));
    if (sqlite::metadata_readable(part) && !fs::remove(part, ec) && ec)
        return std::unexpected(StorageError::io(ec));
    {
        auto locked = connection();
        if (!locked) return std::unexpected(locked.error());
        auto stmt = sqlite::Statement::prepare(locked->get(), "VACUUM INTO ?1");
        if (!stmt) return std::unexpected(stmt.error());
        // The path's own bytes: a name that is not UTF-8 stays that name.
        stmt->bind(1, std::string_view(part.native()));
        auto row = stmt->step();
        if (!row) return std::unexpected(row.error());
        if (*row) return std::unexpected(StorageError::sqlite(SQLITE_MISUSE, "VACUUM INTO returned rows"));
    }
    fs::rename(part, target, ec);
    if (ec) return std::unexpected(StorageError::io(ec));
    return {};
}

StorageResult<void> SqliteLocalStore::restore_from(const fs::path& backup) const {
    return sqlite::restore_with(*this, backup, sqlite::RestoreFileOps::system());
}

}  // namespace kavelon_storage
