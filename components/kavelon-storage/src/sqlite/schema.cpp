/*
 * Brings a database up to SCHEMA_VERSION by running the table of SQL steps that its stored
 * user_version has not reached. The version is first read without a lock to choose the steps; each
 * step then runs in its own write transaction, which reads the version again and stores the new
 * one along with the changes. A failure therefore leaves the file at the last completed step, and
 * a later call continues from there. A version above SCHEMA_VERSION is refused, both here and in
 * the check made before a catalogue is opened.
 */
#include <sqlite3.h>

#include <fmt/format.h>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_storage/sqlite.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage::sqlite {

// Versions must rise through the table: a step at or below the stored version is skipped, so
// editing an applied step changes nothing in existing files. Step 3 drops the photo_tags rows
// keyed by remote_path; the new photo_id has no reference to resources, so deleting a resource no
// longer removes tag assignments. Step 5 numbers tags by counting smaller normalized names: "a",
// "b" and "c" get 0, 1 and 2, without ties because the column is unique. The ON DELETE CASCADE
// clauses act only on connections with foreign keys enabled.
const std::array<Migration, 9> MIGRATIONS = {{
    {1,
     "CREATE TABLE resources (remote_path TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, parent_path TEXT NOT NULL, "
     "media_type TEXT NOT NULL, mime_type TEXT, size_bytes INTEGER NOT NULL, disk_created_at TEXT, "
     "disk_modified_at TEXT, md5 TEXT, preview_url TEXT, last_seen_at TEXT NOT NULL); "
     "CREATE INDEX idx_resources_parent_path ON resources(parent_path); "
     "CREATE TABLE photo_metadata (remote_path TEXT PRIMARY KEY NOT NULL REFERENCES resources(remote_path) ON DELETE "
     "CASCADE, taken_at TEXT, date_source TEXT, gps_latitude REAL, gps_longitude REAL, exif_orientation INTEGER, "
     "width INTEGER, height INTEGER, source_version TEXT NOT NULL, extracted_at TEXT NOT NULL);"},
    {2,
     "CREATE TABLE tags (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, name_normalized TEXT NOT NULL UNIQUE, "
     "color_r INTEGER NOT NULL, color_g INTEGER NOT NULL, color_b INTEGER NOT NULL, created_at TEXT NOT NULL); "
     "CREATE TABLE photo_tags (remote_path TEXT NOT NULL REFERENCES resources(remote_path) ON DELETE CASCADE, "
     "tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE, assigned_at TEXT NOT NULL, "
     "PRIMARY KEY (remote_path, tag_id)); "
     "CREATE INDEX idx_photo_tags_tag_id ON photo_tags(tag_id);"},
    {3,
     "DROP TABLE IF EXISTS photo_tags; "
     "CREATE TABLE photo_tags (photo_id TEXT NOT NULL, tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE, "
     "assigned_at TEXT NOT NULL, PRIMARY KEY (photo_id, tag_id)); "
     "CREATE INDEX idx_photo_tags_tag_id ON photo_tags(tag_id);"},
    {4, "CREATE TABLE app_settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"},
    {5,
     "ALTER TABLE tags ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0; "
     "UPDATE tags SET sort_order = (SELECT COUNT(*) FROM tags AS earlier WHERE earlier.name_normalized < "
     "tags.name_normalized);"},
    {6,
     "CREATE TABLE photo_edits (photo_id TEXT PRIMARY KEY NOT NULL, recipe_json TEXT NOT NULL, "
     "source_version TEXT NOT NULL, updated_at TEXT NOT NULL);"},
    {7, "ALTER TABLE tags ADD COLUMN exported INTEGER NOT NULL DEFAULT 1;"},
    {8,
     "CREATE TABLE photo_fingerprint (photo_id TEXT PRIMARY KEY NOT NULL, size INTEGER NOT NULL, "
     "modified INTEGER NOT NULL, name TEXT NOT NULL); "
     "CREATE INDEX idx_photo_fingerprint_media ON photo_fingerprint(size, modified, name);"},
    {9,
     "CREATE TABLE delivery_queue (session_key TEXT PRIMARY KEY NOT NULL, fingerprint TEXT NOT NULL, "
     "created_at INTEGER NOT NULL, ttl_seconds INTEGER NOT NULL, status TEXT NOT NULL, items_json TEXT NOT NULL); "
     "CREATE INDEX idx_delivery_queue_created_at ON delivery_queue(created_at DESC);"},
}};

// Reported as corrupt, with both versions in the message, for each place that meets a file above
// SCHEMA_VERSION.
StorageError newer_schema(std::int64_t found, std::int64_t expected) {
    return StorageError::corrupt(i18n::Message(
        i18n::keys::cache_newer_than_schema, {{"found", number_arg(found)}, {"expected", number_arg(expected)}}));
}

i18n::Arg number_arg(std::int64_t value) { return i18n::Arg::text(std::to_string(value)); }

namespace {

// One step, its version read and written under the write lock taken at
// its start: another instance opening the same new file at the same moment
// either finds the step applied or waits for it, never runs it twice.
StorageResult<void> apply_step(sqlite3* db, const Migration& step) {
    return in_transaction(
        db,
        [&]() -> StorageResult<void> {
            auto version = user_version(db);
            if (!version) return std::unexpected(version.error());
            // Checked again because another process may have raised the version after migrate read
            // it.
            if (*version > SCHEMA_VERSION) return std::unexpected(newer_schema(*version, SCHEMA_VERSION));
            // Success without changes. If migrate read 6 and another instance has since reached 9,
            // steps 7, 8 and 9 each end here.
            if (*version >= step.version) return {};
            return execute_batch(db, fmt::format("{} PRAGMA user_version = {};", step.sql, step.version));
        },
        "BEGIN IMMEDIATE");
}

}  // namespace

StorageResult<void> migrate(sqlite3* db) {
    auto version = user_version(db);
    if (!version) return std::unexpected(version.error());
    // Refused before the loop, so a newer file gets this error rather than the one about
    // migrations stopping short.
    if (*version > SCHEMA_VERSION) return std::unexpected(newer_schema(*version, SCHEMA_VERSION));
    for (const Migration& step : MIGRATIONS) {
        // Compares with the version read at the start, which is not updated in the loop; a file at
        // 6 runs 7, 8 and 9, and a new file at 0 runs them all.
        if (step.version <= *version) continue;
        if (auto done = apply_step(db, step); !done) return done;
    }
    // Read back from the file to catch a table that does not reach the constant, such as
    // SCHEMA_VERSION at 10 with the last step at 9.
    auto reached = user_version(db);
    if (!reached) return std::unexpected(reached.error());
    if (*reached != SCHEMA_VERSION) {
        return std::unexpected(StorageError::corrupt(i18n::Message(
            i18n::keys::migrations_stopped_short,
            {{"expected", number_arg(SCHEMA_VERSION)}, {"reached", number_arg(*reached)}})));
    }
    return {};
}

// Shared with the catalogue open so a newer file is refused before anything
// (the journal mode included) is written to it.
StorageResult<void> refuse_newer_schema(sqlite3* db) {
    auto version = user_version(db);
    if (!version) return std::unexpected(version.error());
    // Older files pass, including a new one, whose user_version is 0; bringing them up to date is
    // left to migrate.
    if (*version > SCHEMA_VERSION) return std::unexpected(newer_schema(*version, SCHEMA_VERSION));
    return {};
}

}  // namespace kavelon_storage::sqlite
