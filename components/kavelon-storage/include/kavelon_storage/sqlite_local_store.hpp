#pragma once
// The catalogue ("cache.db" in the data folder): one SQLite connection under
// one lock, shared by every backend. The table statements live in further
// member functions, each taking the lock through connection().

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_domain/edits/recipe_record.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_storage/catalogue_rows.hpp"
#include "kavelon_storage/sqlite.hpp"
#include "kavelon_storage/storage_error.hpp"

namespace kavelon_storage {

class SqliteLocalStore;

namespace sqlite {
// The connection of a freshly opened store, taken out of its lock.
StorageResult<Connection> into_connection(std::shared_ptr<SqliteLocalStore> store);

// Whether a file may replace the catalogue: a regular file that opens
// read-only, passes the integrity check, has a user version 1..9, no
// triggers or views, and every table of its version with exactly the
// columns of that version. StorageError::InvalidBackup.
StorageResult<void> validate_backup(const std::filesystem::path& path);

// Both paths resolve to the same canonical path; false when either fails.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
}  // namespace sqlite

class SqliteLocalStore {
public:
    // Opens the catalogue in location::default_data_dir().
    static StorageResult<std::shared_ptr<SqliteLocalStore>> open_default();
    // open_default over a given data folder (nullopt: no data folder).
    static StorageResult<std::shared_ptr<SqliteLocalStore>> open_in(
        const std::optional<std::filesystem::path>& data_dir, const sqlite::OpenOptions& options = {});
    static StorageResult<std::shared_ptr<SqliteLocalStore>> open_once(
        const std::filesystem::path& path, const sqlite::OpenOptions& options = {});

    SqliteLocalStore(const SqliteLocalStore&) = delete;
    SqliteLocalStore& operator=(const SqliteLocalStore&) = delete;

    // The connection, locked until the returned guard goes away.
    StorageResult<sqlite::LockedConnection> connection() const;

    // Replaces the held connection by a fresh one to `path`; when that open
    // fails the slot keeps its connection.
    static void reattach(sqlite::LockedConnection& slot, const std::filesystem::path& path,
                         const sqlite::OpenOptions& options = {});

    const std::filesystem::path& path() const { return path_; }

    // Every operation below takes the connection lock for its whole run and
    // may be called from any thread. Batch writes run in one transaction:
    // any failure rolls the whole call back.

    // Tags and assignments. The snapshot takes the lock once per list.
    StorageResult<TagSnapshot> tag_snapshot_inner() const;
    // The largest n of the stored "tag-n" ids; 0 when there is none. Reads
    // the ids alone, so it answers even when a tag row does not decode.
    StorageResult<std::uint64_t> highest_tag_number() const;
    StorageResult<void> upsert_tag_inner(const kavelon_domain::Tag& tag) const;
    StorageResult<void> delete_tag_inner(const kavelon_domain::TagId& id) const;
    // Every (photo, tag) pair of the two lists; unknown tag ids store nothing.
    StorageResult<void> assign_tags_inner(std::span<const kavelon_domain::PhotoId> photos,
                                          std::span<const kavelon_domain::TagId> tags) const;
    StorageResult<void> unassign_tags_inner(std::span<const kavelon_domain::PhotoId> photos,
                                            std::span<const kavelon_domain::TagId> tags) const;

    // Edit recipes. A row that does not decode fails the single load; the
    // load of all skips it with a warning and returns the others.
    StorageResult<std::optional<kavelon_domain::EditRecipeRecord>> edit_recipe_inner(
        const kavelon_domain::PhotoId& photo) const;
    StorageResult<std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord>>>
    all_edit_recipes_inner() const;
    StorageResult<void> save_edit_recipe_inner(const kavelon_domain::PhotoId& photo,
                                               const kavelon_domain::EditRecipeRecord& record) const;
    StorageResult<void> remove_edit_recipe_inner(const kavelon_domain::PhotoId& photo) const;

    // Settings: opaque texts under text keys.
    StorageResult<std::optional<std::string>> get_setting(std::string_view key) const;
    StorageResult<void> set_setting(std::string_view key, std::string_view value) const;

    // Photo fingerprints, ordered by photo id; sizes above INT64_MAX cannot
    // be stored.
    using FingerprintEntry = std::pair<kavelon_domain::PhotoId, kavelon_domain::MediaFingerprint>;
    using RekeyPair = std::pair<kavelon_domain::PhotoId, kavelon_domain::PhotoId>;
    StorageResult<std::vector<FingerprintEntry>> fingerprints() const;
    StorageResult<void> remember_fingerprints(std::span<const FingerprintEntry> entries) const;
    StorageResult<void> forget_fingerprints(std::span<const kavelon_domain::PhotoId> photos) const;
    // Moves tags, recipe and fingerprint of each old id to its new id, pairs
    // in order; what the new id already has wins.
    StorageResult<void> rekey_photos(std::span<const RekeyPair> pairs) const;

    // Delivery history, newest first (created_at, then session key, both
    // descending). Counts above INT64_MAX count as INT64_MAX.
    StorageResult<std::vector<DeliveryQueueRecord>> delivery_snapshots(std::uint64_t max_count) const;
    StorageResult<void> save_delivery_snapshot(const DeliveryQueueRecord& record) const;
    // Deletes all but the newest `keep` rows; returns how many went.
    StorageResult<std::uint64_t> prune_delivery_snapshots(std::uint64_t keep) const;

    // A consistent copy by VACUUM INTO through a temporary beside the
    // target. The lock is held only while the copy is written.
    StorageResult<void> backup_to(const std::filesystem::path& target) const;
    // Replaces the catalogue by a validated backup, copied and opened beside
    // it first; the previous file stays as the newest "bak" copy and the
    // chosen file is never moved or deleted. Any failure after the live
    // connection was set aside puts the previous file back and attaches to
    // it again.
    StorageResult<void> restore_from(const std::filesystem::path& backup) const;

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
