/*
 * Builds storage errors by kind and renders them as translatable messages. The factories store a
 * detail text and, where it applies, the SQLite code, the system error code or the failed-check
 * flag. message() sets the detail into the wording for its kind, while file_damaged() judges by
 * kind, code and flag and never by the text.
 */
#include "kavelon_storage/storage_error.hpp"

#include <sqlite3.h>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_storage {

StorageError StorageError::sqlite(int code, std::string message) {
    StorageError e(StorageErrorKind::Sqlite, i18n::Message::verbatim(std::move(message)));
    e.sqlite_code_ = code;
    return e;
}

StorageError StorageError::io(std::error_code code) {
    StorageError e(StorageErrorKind::Io, i18n::Message::verbatim(code.message()));
    e.io_code_ = code;
    return e;
}

StorageError StorageError::corrupt(i18n::Message text) { return {StorageErrorKind::Corrupt, std::move(text)}; }

// Same kind and wording as corrupt(); the flag alone makes file_damaged() answer true.
StorageError StorageError::damaged(i18n::Message text) {
    StorageError e(StorageErrorKind::Corrupt, std::move(text));
    e.quick_check_failed_ = true;
    return e;
}

StorageError StorageError::no_data_dir() { return {StorageErrorKind::NoDataDir, {}}; }

StorageError StorageError::invalid_backup(i18n::Message text) {
    return {StorageErrorKind::InvalidBackup, std::move(text)};
}

StorageError StorageError::recipe(std::string text) {
    return {StorageErrorKind::Recipe, i18n::Message::verbatim(std::move(text))};
}

bool StorageError::file_damaged() const {
    if (kind_ == StorageErrorKind::Corrupt) return quick_check_failed_;
    if (kind_ != StorageErrorKind::Sqlite) return false;
    // Extended result codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xff is 11, SQLITE_CORRUPT. Without the mask such codes would not match.
    const int primary = sqlite_code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

i18n::Message StorageError::message() const {
    namespace k = i18n::keys;
    const auto with_detail = [this](i18n::Key key) { return i18n::Message(key, {{"detail", i18n::Arg::said(detail_)}}); };
    switch (kind_) {
        case StorageErrorKind::Sqlite: return with_detail(k::sqlite_error_detail);
        case StorageErrorKind::Io: return with_detail(k::file_system_error_detail);
        case StorageErrorKind::Corrupt: return with_detail(k::damaged_cache_not_restored_detail);
        case StorageErrorKind::NoDataDir: return i18n::Message(k::data_folder_not_determined);
        case StorageErrorKind::InvalidBackup: return with_detail(k::not_a_valid_backup_detail);
        case StorageErrorKind::Recipe: return with_detail(k::edit_recipe_error_detail);
    }
    return {};
}

}  // namespace kavelon_storage
