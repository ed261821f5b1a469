#pragma once

#include "kavelon_storage/sqlite.hpp"

namespace kavelon_storage::sqlite {

// open_connection with other open flags (read-only for a backup check).
StorageResult<Connection> open_with_flags(const std::filesystem::path& path, int flags,
                                          const OpenOptions& options);

// Fails with the "newer schema" error when the file's version is above
// SCHEMA_VERSION; writes nothing.
StorageResult<void> refuse_newer_schema(sqlite3* db);

// The Corrupt error of a file whose version `found` is above `expected`.
StorageError newer_schema(std::int64_t found, std::int64_t expected);

// A number in one of the store's own texts, written as SQLite gives it.
i18n::Arg number_arg(std::int64_t value);

// Whether the path's metadata can be read (links followed).
bool metadata_readable(const std::filesystem::path& path);

// prune_recovery_copies, leaving out of the count and never deleting the
// copy that is `spared` (the file a restore was made from).
void prune_recovery_copies_sparing(const std::filesystem::path& path, std::string_view tag,
                                   const std::filesystem::path& spared);

// The display text of a path for messages returned to the caller.
std::string path_text(const std::filesystem::path& path);

// What a log record carries in place of a path: a short hash token.
std::string log_token(const std::filesystem::path& path);

}  // namespace kavelon_storage::sqlite
