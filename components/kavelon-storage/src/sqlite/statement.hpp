#pragma once
// A prepared statement with positional binding, for the storage component's
// own statements. Errors come back as StorageError::Sqlite of the connection.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelon_storage/storage_error.hpp"

namespace kavelon_storage::sqlite {

StorageError last_error(sqlite3* db);

class Statement {
public:
    // persistent: the statement is kept and reused across many calls.
    static StorageResult<Statement> prepare(sqlite3* db, std::string_view sql, bool persistent = false) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                          persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::unexpected(last_error(db));
        }
        return Statement(db, stmt);
    }

    Statement() = default;
    Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) {
            sqlite3_finalize(stmt_);
            db_ = o.db_;
            stmt_ = o.stmt_;
            o.stmt_ = nullptr;
        }
        return *this;
    }
    ~Statement() { sqlite3_finalize(stmt_); }

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    // Clears bindings and the previous run so the statement can run again.
    Statement& reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return *this;
    }

    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, std::string_view value) {
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind_null(int index) {
        sqlite3_bind_null(stmt_, index);
        return *this;
    }

    // true: a row is ready; false: done.
    StorageResult<bool> step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        return std::unexpected(last_error(db_));
    }
    // Runs a statement that returns no rows to the end.
    StorageResult<void> run() {
        for (;;) {
            auto row = step();
            if (!row) return std::unexpected(row.error());
            if (!*row) return {};
        }
    }

    // Steps to the end, handing each row to `on_row`, which returns
    // StorageResult<void>; the first failure of a step or a row ends it.
    template <class OnRow>
    StorageResult<void> for_each_row(OnRow&& on_row) {
        for (;;) {
            auto row = step();
            if (!row) return std::unexpected(row.error());
            if (!*row) return {};
            if (auto ok = on_row(static_cast<const Statement&>(*this)); !ok) return ok;
        }
    }

    std::int64_t column_int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool column_is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string_view column_text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        if (p == nullptr) return {};
        return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
    }

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kavelon_storage::sqlite
