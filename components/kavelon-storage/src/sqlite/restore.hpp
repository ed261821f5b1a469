#pragma once
// The file operations of a restore, replaceable so tests can make one of
// them fail, or stop the process, at a chosen point.

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include "kavelon_storage/sqlite_local_store.hpp"

namespace kavelon_storage::sqlite {

struct RestoreFileOps {
    using PathOp = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

    PathOp rename;
    // A second name for an existing file (a hard link).
    PathOp link;
    // The whole database behind `source` into a new file at `to`.
    std::function<StorageResult<void>(sqlite3* source, const std::filesystem::path& to)> copy;

    // std::filesystem's rename and hard link, and copy_database.
    static RestoreFileOps system();
};

// Copies through SQLite's backup interface, so a source in WAL mode comes
// with the commits still in its log. A failure on the file system is
// StorageError::Io with the system's own cause (a full disk included).
StorageResult<void> copy_database(sqlite3* source, const std::filesystem::path& to);

StorageResult<void> restore_with(const SqliteLocalStore& store, const std::filesystem::path& backup,
                                 const RestoreFileOps& ops);

// At start, before the catalogue `live` is opened: when a restore was
// stopped after the live file had been set aside, `live` is missing and its
// complete ".part" copy is put in its place. A ".part" that is no sound
// catalogue is kept as a "corrupt" copy and the catalogue the restore set
// aside comes back instead. Each step is logged; nothing is deleted.
void finish_interrupted_restore(const std::filesystem::path& live);

}  // namespace kavelon_storage::sqlite
