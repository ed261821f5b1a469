// Backup of the catalogue by VACUUM INTO; the restore is in restore.cpp.

#include <array>

#include "kavelon_base/temp_file.hpp"
#include "kavelon_i18n/keys.hpp"

#include "sqlite/internal.hpp"
#include "sqlite/restore.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

namespace fs = std::filesystem;

namespace sqlite {
namespace {
constexpr std::array<std::string_view, 3> SIDECARS = {"", "-wal", "-shm"};
}  // namespace
}  // namespace sqlite

StorageResult<void> SqliteLocalStore::backup_to(const fs::path& target) const {
    // Renaming the copy over the open catalogue (or its log) would leave the
    // connection writing to an unlinked file and a stale log beside the copy.
    for (std::string_view side : sqlite::SIDECARS) {
        if (sqlite::same_file(target, sqlite::append_suffix(path_, side))) {
            return std::unexpected(
                StorageError::invalid_backup(i18n::Message(i18n::keys::backup_cannot_overwrite_the_database)));
        }
    }
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(StorageError::io(ec));
    }
    // Absolute, so the name can never be read as a "file:" URI. VACUUM INTO
    // fills the empty file made for it.
    const fs::path absolute = fs::absolute(target, ec);
    if (ec) return std::unexpected(StorageError::io(ec));
    auto part = kavelon_base::TempFile::beside(absolute, 0644);
    if (!part) return std::unexpected(StorageError::io(part.error()));
    if (auto closed = part->file().close(); !closed) return std::unexpected(StorageError::io(closed.error()));
    {
        auto locked = connection();
        if (!locked) return std::unexpected(locked.error());
        auto stmt = sqlite::Statement::prepare(locked->get(), "VACUUM INTO ?1");
        if (!stmt) return std::unexpected(stmt.error());
        // The path's own bytes: a name that is not UTF-8 stays that name.
        stmt->bind(1, std::string_view(part->path().native()));
        auto row = stmt->step();
        if (!row) return std::unexpected(row.error());
        if (*row) return std::unexpected(StorageError::sqlite(SQLITE_MISUSE, "VACUUM INTO returned rows"));
    }
    if (auto placed = part->commit(); !placed) return std::unexpected(StorageError::io(placed.error()));
    return {};
}

StorageResult<void> SqliteLocalStore::restore_from(const fs::path& backup) const {
    return sqlite::restore_with(*this, backup, sqlite::RestoreFileOps::system());
}

}  // namespace kavelon_storage
