#pragma once
// Typed column reads, checked 64-bit binds and the batch transaction shared
// by the catalogue's table statements.

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "sqlite/statement.hpp"

namespace kavelon_storage::sqlite {

inline constexpr std::uint64_t MAX_STORED_U64 =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

inline const char* column_type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

inline StorageError column_type_error(const Statement& stmt, int col) {
    const char* name = sqlite3_column_name(stmt.get(), col);
    return StorageError::sqlite(SQLITE_MISMATCH,
                                fmt::format("Invalid column type {} at index: {}, name: {}",
                                            column_type_name(sqlite3_column_type(stmt.get(), col)), col,
                                            name != nullptr ? name : ""));
}

// Only a TEXT value reads as text.
inline StorageResult<std::string> read_text(const Statement& stmt, int col) {
    if (sqlite3_column_type(stmt.get(), col) != SQLITE_TEXT)
        return std::unexpected(column_type_error(stmt, col));
    return std::string(stmt.column_text(col));
}

// Only an INTEGER value reads as an integer.
inline StorageResult<std::int64_t> read_i64(const Statement& stmt, int col) {
    if (sqlite3_column_type(stmt.get(), col) != SQLITE_INTEGER)
        return std::unexpected(column_type_error(stmt, col));
    return stmt.column_int64(col);
}

// A stored negative value does not read as unsigned.
inline StorageResult<std::uint64_t> read_u64(const Statement& stmt, int col) {
    auto v = read_i64(stmt, col);
    if (!v) return std::unexpected(v.error());
    if (*v < 0) {
        return std::unexpected(StorageError::sqlite(
            SQLITE_MISMATCH, fmt::format("Integral value out of range at index {}: {}", col, *v)));
    }
    return static_cast<std::uint64_t>(*v);
}

// SQLite integers are signed: a larger unsigned value is refused rather
// than stored as a negative one.
inline StorageResult<void> bind_u64(Statement& stmt, int index, std::uint64_t value) {
    if (value > MAX_STORED_U64) {
        return std::unexpected(StorageError::sqlite(
            SQLITE_TOOBIG,
            fmt::format("integer {} at parameter {} is out of range for SQLite", value, index)));
    }
    stmt.bind(index, static_cast<std::int64_t>(value));
    return {};
}

inline std::int64_t clamp_count(std::uint64_t count) {
    return static_cast<std::int64_t>(count > MAX_STORED_U64 ? MAX_STORED_U64 : count);
}

// Runs `body` between `begin` and "COMMIT"; an error of the body or of the
// commit rolls back (a failed roll-back is dropped) and is returned.
template <class Body>
StorageResult<void> in_transaction(sqlite3* db, Body&& body, std::string_view begin = "BEGIN DEFERRED") {
    if (auto begun = execute_batch(db, begin); !begun) return begun;
    StorageResult<void> outcome = body();
    if (outcome) outcome = execute_batch(db, "COMMIT");
    if (!outcome && sqlite3_get_autocommit(db) == 0) (void)execute_batch(db, "ROLLBACK");
    return outcome;
}

// Every remaining row of `stmt` turned into a value by `read_row`, which
// returns StorageResult<T>; the first row that fails ends the read.
template <class ReadRow>
auto collect_rows(Statement& stmt, ReadRow&& read_row)
    -> StorageResult<std::vector<typename std::invoke_result_t<ReadRow&, const Statement&>::value_type>> {
    std::vector<typename std::invoke_result_t<ReadRow&, const Statement&>::value_type> out;
    auto done = stmt.for_each_row([&](const Statement& row) -> StorageResult<void> {
        auto value = read_row(row);
        if (!value) return std::unexpected(value.error());
        out.push_back(std::move(*value));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

// Binds `param` as ?1, steps once and reads column 0 as text; no row is
// nothing.
StorageResult<std::optional<std::string>> single_text(sqlite3* db, std::string_view sql,
                                                      std::string_view param);

// The catalogue time text of a call: now in UTC, "" past year 9999.
std::string now_time_text();

}  // namespace kavelon_storage::sqlite
