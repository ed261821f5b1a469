#pragma once
// The file operations of a restore, replaceable so tests can make one of
// them fail at a chosen point.

#include <filesystem>
#include <functional>
#include <system_error>

#include "kavelon_storage/sqlite_local_store.hpp"

namespace kavelon_storage::sqlite {

struct RestoreFileOps {
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
        copy_file;

    // std::filesystem's rename and copy (overwriting).
    static RestoreFileOps system();
};

StorageResult<void> restore_with(const SqliteLocalStore& store, const std::filesystem::path& backup,
                                 const RestoreFileOps& ops);

}  // namespace kavelon_storage::sqlite
