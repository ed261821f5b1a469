#pragma once
// The one error type of the storage component. Callers outside it show
// `message()` (or `display()`, the same said now), in the interface
// language; the kinds are fixed.

#include <expected>
#include <string>
#include <system_error>

#include "kavelon_i18n/message.hpp"

namespace kavelon_storage {

enum class StorageErrorKind { Sqlite, Io, Corrupt, NoDataDir, InvalidBackup, Recipe };

class StorageError {
public:
    // `code` is SQLite's extended result code, `message` its own text.
    static StorageError sqlite(int code, std::string message);
    static StorageError io(std::error_code code);
    // The carried text of the next three is one of the store's own, said
    // in the reader's language.
    static StorageError corrupt(i18n::Message text);
    // A file that SQLite reads but whose pages fail the integrity check.
    static StorageError damaged(i18n::Message text);
    static StorageError invalid_backup(i18n::Message text);
    // SQLite's own message when a backup fails to open or read.
    static StorageError invalid_backup(std::string text) {
        return invalid_backup(i18n::Message::verbatim(std::move(text)));
    }
    static StorageError no_data_dir();
    static StorageError recipe(std::string text);

    StorageErrorKind kind() const { return kind_; }
    // Extended result code for the SQLite kind, 0 otherwise.
    int sqlite_code() const { return sqlite_code_; }
    std::error_code io_code() const { return io_code_; }
    // The carried text: SQLite's or the system's message, or the Corrupt/
    // InvalidBackup/Recipe text (the store's own in Russian); empty for
    // NoDataDir.
    std::string detail() const { return detail_.str_in(i18n::Lang::Ru); }
    const i18n::Message& detail_message() const { return detail_; }
    // True only when the file itself is unreadable as a database: SQLite
    // reported corruption or "not a database", or the quick check failed.
    // Busy, permission, full-disk or descriptor errors are never damage.
    bool file_damaged() const;

    // The kind's text with the carried one, kept as keys and values.
    [[nodiscard]] i18n::Message message() const;
    [[nodiscard]] std::string display() const { return message().str(); }

    friend bool operator==(const StorageError&, const StorageError&) = default;

private:
    StorageError(StorageErrorKind kind, i18n::Message detail) : kind_(kind), detail_(std::move(detail)) {}

    StorageErrorKind kind_;
    i18n::Message detail_;
    int sqlite_code_ = 0;
    std::error_code io_code_;
    bool quick_check_failed_ = false;
};

template <class T>
using StorageResult = std::expected<T, StorageError>;

}  // namespace kavelon_storage
