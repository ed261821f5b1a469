// Application settings: opaque texts under text keys.

#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

StorageResult<std::optional<std::string>> SqliteLocalStore::get_setting(std::string_view key) const {
    // Declared before any statement that uses it and so destroyed last: the connection is still
    // held while the query runs.
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    return sqlite::single_text(locked->get(), "SELECT value FROM app_settings WHERE key = ?1", key);
}

// Insert and overwrite are one statement, so no lookup comes first. ON CONFLICT(key) needs a
// unique key column; without one, prepare fails.
StorageResult<void> SqliteLocalStore::set_setting(std::string_view key, std::string_view value) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(locked->get(),
                                           "INSERT INTO app_settings (key, value) VALUES (?1, ?2) ON "
                                           "CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!stmt) return std::unexpected(stmt.error());
    // bind passes SQLITE_TRANSIENT, so SQLite copies both texts.
    stmt->bind(1, key).bind(2, value);
    return stmt->run();
}

}  // namespace kavelon_storage
