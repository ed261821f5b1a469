#pragma once
// The file steps of a restore: moving the live file and its side files
// aside and back, the temporary copy, and syncing what was written.

#include <array>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "sqlite/restore.hpp"

namespace kavelon_storage::sqlite {

inline constexpr std::array<std::string_view, 2> SIDE_FILES = {"-wal", "-shm"};

// fsync of a file, or of a folder with O_DIRECTORY in `flags`.
std::error_code sync_path(const std::filesystem::path& path, int flags);
std::filesystem::path folder_of(const std::filesystem::path& path);

// Moves the side files that exist; on a failure part-way the ones already
// moved go back.
std::error_code move_side_files(const RestoreFileOps& ops, const std::filesystem::path& from,
                                const std::filesystem::path& to);

// Deletes a temporary copy with any journal, log or index beside it.
std::error_code remove_temporary(const std::filesystem::path& part);

struct SetAside {
    std::filesystem::path bak;
    bool linked = false;  // the live name still holds the previous file
};

// Gives the live file its "bak" name, keeping the live name where the file
// system has hard links; side files first.
std::expected<SetAside, std::error_code> set_aside(const RestoreFileOps& ops, const std::filesystem::path& live);
void undo_set_aside(const RestoreFileOps& ops, const std::filesystem::path& live, const SetAside& aside);

// Puts the "bak" copy back under the live name, replacing the restored
// file; errors are ignored.
void put_back(const RestoreFileOps& ops, const std::filesystem::path& bak, const std::filesystem::path& live);

// Renames a file and its side files without ever replacing `to`: another
// instance starting at the same moment may have put a file there first.
bool move_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kavelon_storage::sqlite
