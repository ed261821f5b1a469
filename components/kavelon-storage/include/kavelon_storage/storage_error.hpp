#pragma once
// The one error type of the storage component. Callers outside it show
// `display()`, in the interface language; the kinds are fixed.

#include <expected>
#include <string>
#include <system_error>

namespace kavelon_storage {

enum class StorageErrorKind { Sqlite, Io, Corrupt, NoDataDir, InvalidBackup, Recipe };

class StorageError {
public:
    // `code` is SQLite's extended result code, `message` its own text.
    static StorageError sqlite(int code, std::string message);
    static StorageError io(std::error_code code);
    static StorageError corrupt(std::string text);
    // A file that SQLite reads but whose pages fail the integrity check.
    static StorageError damaged(std::string text);
    static StorageError no_data_dir();
    static StorageError invalid_backup(std::string text);
    static StorageError recipe(std::string text);

    StorageErrorKind kind() const { return kind_; }
    // Extended result code for the SQLite kind, 0 otherwise.
    int sqlite_code() const { return sqlite_code_; }
    std::error_code io_code() const { return io_code_; }
    // The carried text: SQLite's or the system's message, or the Corrupt/
    // InvalidBackup/Recipe text; empty for NoDataDir.
    const std::string& detail() const { return detail_; }
    // True only when the file itself is unreadable as a database: SQLite
    // reported corruption or "not a database", or the quick check failed.
    // Busy, permission, full-disk or descriptor errors are never damage.
    bool file_damaged() const;

    std::string display() const;

    friend bool operator==(const StorageError&, const StorageError&) = default;

private:
    StorageError(StorageErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    StorageErrorKind kind_;
    std::string detail_;
    int sqlite_code_ = 0;
    std::error_code io_code_;
    bool quick_check_failed_ = false;
};

template <class T>
using StorageResult = std::expected<T, StorageError>;

}  // namespace kavelon_storage
