#include "kavelon_storage/storage_error.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace kavelon_storage {

StorageError StorageError::sqlite(int code, std::string message) {
    StorageError e(StorageErrorKind::Sqlite, std::move(message));
    e.sqlite_code_ = code;
    return e;
}

StorageError StorageError::io(std::error_code code) {
    StorageError e(StorageErrorKind::Io, code.message());
    e.io_code_ = code;
    return e;
}

StorageError StorageError::corrupt(std::string text) { return {StorageErrorKind::Corrupt, std::move(text)}; }

StorageError StorageError::damaged(std::string text) {
    StorageError e(StorageErrorKind::Corrupt, std::move(text));
    e.quick_check_failed_ = true;
    return e;
}

StorageError StorageError::no_data_dir() { return {StorageErrorKind::NoDataDir, {}}; }

StorageError StorageError::invalid_backup(std::string text) {
    return {StorageErrorKind::InvalidBackup, std::move(text)};
}

StorageError StorageError::recipe(std::string text) { return {StorageErrorKind::Recipe, std::move(text)}; }

bool StorageError::file_damaged() const {
    if (kind_ == StorageErrorKind::Corrupt) return quick_check_failed_;
    if (kind_ != StorageErrorKind::Sqlite) return false;
    const int primary = sqlite_code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string StorageError::display() const {
    switch (kind_) {
        case StorageErrorKind::Sqlite: return fmt::format("ошибка SQLite: {}", detail_);
        case StorageErrorKind::Io: return fmt::format("ошибка файловой системы: {}", detail_);
        case StorageErrorKind::Corrupt: return fmt::format("не удалось восстановить повреждённый кэш: {}", detail_);
        case StorageErrorKind::NoDataDir: return "не удалось определить каталог данных kavelon";
        case StorageErrorKind::InvalidBackup:
            return fmt::format("файл не является корректной резервной копией: {}", detail_);
        case StorageErrorKind::Recipe: return fmt::format("ошибка рецепта правок: {}", detail_);
    }
    return detail_;
}

}  // namespace kavelon_storage
