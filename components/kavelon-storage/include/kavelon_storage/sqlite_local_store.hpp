#pragma once
// The catalogue ("cache.db" in the data folder): one SQLite connection under
// one lock, shared by every backend. The table statements live in further
// member functions, each taking the lock through connection().

#include <filesystem>
#include <memory>
#include <optional>

#include "kavelon_storage/sqlite.hpp"
#include "kavelon_storage/storage_error.hpp"

namespace kavelon_storage {

class SqliteLocalStore;

namespace sqlite {
// The connection of a freshly opened store, taken out of its lock.
StorageResult<Connection> into_connection(std::shared_ptr<SqliteLocalStore> store);
}  // namespace sqlite

class SqliteLocalStore {
public:
    // Opens the catalogue in location::default_data_dir().
    static StorageResult<std::shared_ptr<SqliteLocalStore>> open_default();
    // open_default over a given data folder (nullopt: no data folder).
    static StorageResult<std::shared_ptr<SqliteLocalStore>> open_in(const std::optional<std::filesystem::path>& data_dir,
                                                                    const sqlite::OpenOptions& options = {});
    static StorageResult<std::shared_ptr<SqliteLocalStore>> open_once(const std::filesystem::path& path,
                                                                      const sqlite::OpenOptions& options = {});

    SqliteLocalStore(const SqliteLocalStore&) = delete;
    SqliteLocalStore& operator=(const SqliteLocalStore&) = delete;

    // The connection, locked until the returned guard goes away.
    StorageResult<sqlite::LockedConnection> connection() const;

    // Replaces the held connection by a fresh one to `path`; when that open
    // fails the slot keeps its connection.
    static void reattach(sqlite::LockedConnection& slot, const std::filesystem::path& path,
                         const sqlite::OpenOptions& options = {});

    const std::filesystem::path& path() const { return path_; }

    // Construction goes through open_once only.
    struct Token {
    private:
        friend class SqliteLocalStore;
        Token() = default;
    };
    SqliteLocalStore(Token, std::filesystem::path path, sqlite::Connection conn);

private:
    friend StorageResult<sqlite::Connection> sqlite::into_connection(std::shared_ptr<SqliteLocalStore> store);

    std::filesystem::path path_;
    mutable sqlite::ConnectionSlot slot_;
};

}  // namespace kavelon_storage
