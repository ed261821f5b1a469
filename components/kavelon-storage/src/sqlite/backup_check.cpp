// Checks of a backup before it may replace the catalogue.

#include "sqlite/backup_check.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage::sqlite {

namespace fs = std::filesystem;

namespace {

// Recasts a failure met while checking as an invalid backup. Just the detail text is carried over,
// so the caller learns that the backup was refused and does not take the error for one of the live
// catalogue.
StorageError invalid(const StorageError& e) { return StorageError::invalid_backup(e.detail_message()); }

// An empty param means the query has no parameter, so nothing is bound. A query that yields no row
// counts as 0, while a failed prepare or step stays an error and is not mistaken for a count.
StorageResult<std::int64_t> count_of(sqlite3* db, std::string_view sql, std::string_view param) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (!param.empty()) stmt->bind(1, param);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::int64_t{0};
    return stmt->column_int64(0);
}

using Row = std::vector<std::optional<std::string>>;

// Every row of a query with at most one parameter, NULL kept apart from text.
StorageResult<std::vector<Row>> rows_of(sqlite3* db, std::string_view sql, std::string_view param) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (!param.empty()) stmt->bind(1, param);
    std::vector<Row> rows;
    // NULL becomes an empty optional and text a filled one. In column descriptions this matters: a
    // column with no default gives NULL, and that must not compare equal to a default that is
    // empty text.
    auto read = stmt->for_each_row([&](const Statement& row) -> StorageResult<void> {
        Row& out = rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(row.get()); ++c) {
            if (row.column_is_null(c)) {
                out.emplace_back();
            } else {
                out.emplace_back(std::string(row.column_text(c)));
            }
        }
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return rows;
}

// Lists tables in the order they were made. It is run on the model, not on the backup, so the
// model decides which names are looked for.
constexpr std::string_view kTablesSql = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid";
// The cid order makes the rows comparable by position: the same columns declared in another order
// count as a difference.
constexpr std::string_view kColumnsSql =
    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid";

// The catalogue as the steps up to `version` make it, in memory.
StorageResult<Connection> schema_of_version(std::int64_t version) {
    auto model = open_connection(":memory:", OpenOptions{});
    if (!model) return model;
    for (const Migration& step : MIGRATIONS) {
        // Relies on MIGRATIONS being sorted by rising version. For version 2 the steps 1 and 2 run
        // and the loop ends at step 3; a lower step placed after that would be skipped.
        if (step.version > version) break;
        if (auto ok = execute_batch(model->get(), step.sql); !ok) return std::unexpected(ok.error());
    }
    return model;
}

// Every table of the backup's version must be there, each with exactly the
// columns its steps declare; the statements of the program rely on them.
StorageResult<void> check_tables(sqlite3* db, std::int64_t version) {
    // Instead of a second hand-written list of tables, the expected schema comes from running the
    // real migration steps. An older backup is therefore measured against the schema of its own
    // version, not the current one.
    auto model = schema_of_version(version);
    if (!model) return std::unexpected(invalid(model.error()));
    auto rows = rows_of(model->get(), kTablesSql, {});
    if (!rows) return std::unexpected(invalid(rows.error()));
    std::vector<std::string> tables;
    for (const Row& row : *rows) tables.push_back(row.at(0).value_or(""));

    for (const std::string& table : tables) {
        auto n = count_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", table);
        if (!n) return std::unexpected(invalid(n.error()));
        if (*n == 0)
            return std::unexpected(StorageError::invalid_backup(
                i18n::Message(i18n::keys::backup_has_no_table, {{"table", i18n::Arg::text(table)}})));
    }
    for (const std::string& table : tables) {
        auto expected = rows_of(model->get(), kColumnsSql, table);
        if (!expected) return std::unexpected(invalid(expected.error()));
        auto found = rows_of(db, kColumnsSql, table);
        if (!found) return std::unexpected(invalid(found.error()));
        // Compares name, declared type, NOT NULL, default and primary key position of each column
        // at once. One extra, missing or differing column is enough to refuse the backup.
        if (*found != *expected) {
            return std::unexpected(StorageError::invalid_backup(i18n::Message(
                i18n::keys::backup_table_does_not_match_schema,
                {{"table", i18n::Arg::text(table)}, {"version", number_arg(version)}})));
        }
    }
    return {};
}

StorageResult<void> check_backup(sqlite3* db) {
    // SQLite answers a single row "ok" for a sound file and otherwise one row per problem. Just
    // the first row is read, which is enough to refuse the file and name a cause. No row at all
    // leaves the report empty and is refused too.
    auto stmt = Statement::prepare(db, "PRAGMA integrity_check");
    if (!stmt) return std::unexpected(invalid(stmt.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(invalid(row.error()));
    const std::string report = *row ? std::string(stmt->column_text(0)) : std::string();
    if (report != "ok") {
        return std::unexpected(StorageError::invalid_backup(
            i18n::Message(i18n::keys::integrity_check_failed, {{"report", i18n::Arg::text(report)}})));
    }
    stmt = Statement();

    auto version = user_version(db);
    if (!version) return std::unexpected(invalid(version.error()));
    // SQLite reports 0 for a file that was never given a version, so a database of another origin
    // stops here. Versions from 1 up to SCHEMA_VERSION pass. This has to come before check_tables,
    // which builds its model from the number.
    if (*version < 1 || *version > SCHEMA_VERSION) {
        return std::unexpected(StorageError::invalid_backup(
            i18n::Message(i18n::keys::unsupported_schema_version, {{"version", number_arg(*version)}})));
    }
    // The program's own catalogue has neither; stored SQL of a foreign file
    // would otherwise run on the next write to a restored table.
    auto code = count_of(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')", {});
    if (!code) return std::unexpected(invalid(code.error()));
    if (*code != 0)
        return std::unexpected(StorageError::invalid_backup(i18n::Message(i18n::keys::backup_has_triggers_or_views)));
    return check_tables(db, *version);
}

}  // namespace

// A path that is missing or cannot be read gives false, just as a folder or a device does.
bool is_plain_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

StorageResult<Connection> open_checked_backup(const fs::path& path) {
    // Opening a FIFO would wait for a writer; a device or a folder is no
    // backup either.
    if (!is_plain_file(path)) return std::unexpected(StorageError::invalid_backup(sqlite3_errstr(SQLITE_CANTOPEN)));
    // Without the create flag a file that vanished since the check above is an error and is not
    // made anew as an empty database.
    auto conn = open_with_flags(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, OpenOptions{});
    if (!conn) return std::unexpected(invalid(conn.error()));
    // A plain BEGIN is deferred: the snapshot is taken by the first read inside check_backup. The
    // transaction is left open on success. On a failed check the connection goes out of scope and
    // is closed, which ends it.
    if (auto begun = execute_batch(conn->get(), "BEGIN"); !begun) return std::unexpected(invalid(begun.error()));
    if (auto ok = check_backup(conn->get()); !ok) return std::unexpected(ok.error());
    return conn;
}

// Gives just the verdict: the connection and its snapshot are gone on return, so the file may
// change afterwards. A caller that copies from the backup needs open_checked_backup.
StorageResult<void> validate_backup(const fs::path& path) {
    auto conn = open_checked_backup(path);
    if (!conn) return std::unexpected(conn.error());
    return {};
}

// Compares the paths after links and dot parts are resolved, so "/a/b/../x.db" and "/a/x.db" match
// when both lead to the same place. A path that does not exist cannot be resolved and gives false.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::canonical(b, ec);
    if (ec) return false;
    return ca == cb;
}

}  // namespace kavelon_storage::sqlite
