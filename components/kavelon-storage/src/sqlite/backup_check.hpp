#pragma once
// Whether a file may replace the catalogue, checked on the connection the
// restore then copies from.

#include <filesystem>

#include "kavelon_storage/sqlite.hpp"

namespace kavelon_storage::sqlite {

// The backup opened read-only inside one read transaction that stays open
// with the connection, once it passed every check of validate_backup: what
// was checked, the commits in its log included, is what a copy from it
// holds. Anything but a regular file is refused before SQLite opens it.
StorageResult<Connection> open_checked_backup(const std::filesystem::path& path);

// Whether the path is a regular file (links followed).
bool is_plain_file(const std::filesystem::path& path);

}  // namespace kavelon_storage::sqlite
