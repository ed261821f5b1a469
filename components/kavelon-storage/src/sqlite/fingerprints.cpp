// Photo fingerprints and the re-keying of everything stored under a photo.

#include <array>

#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

namespace kd = kavelon_domain;

namespace {

// Pairs of copy and delete, one pair per table, and rekey_photos relies on that alternation when
// it binds. A copy must come before its delete or there is nothing left to copy. Where the new id
// already has a row, that row wins: if the old photo has tags 1 and 2 and the new one 2 and 3, the
// new one ends with 1, 2 and 3 and its own assigned_at for 2. A further table needs both
// statements, added in this order.
constexpr std::array<std::string_view, 6> REKEY_STATEMENTS = {
    "INSERT INTO photo_tags (photo_id, tag_id, assigned_at) SELECT ?2, tag_id, assigned_at FROM photo_tags "
    "WHERE "
    "photo_id = ?1 ON CONFLICT(photo_id, tag_id) DO NOTHING",
    "DELETE FROM photo_tags WHERE photo_id = ?1",
    "INSERT INTO photo_edits (photo_id, recipe_json, source_version, updated_at) SELECT ?2, recipe_json, "
    "source_version, updated_at FROM photo_edits WHERE photo_id = ?1 ON CONFLICT(photo_id) DO NOTHING",
    "DELETE FROM photo_edits WHERE photo_id = ?1",
    "INSERT INTO photo_fingerprint (photo_id, size, modified, name) SELECT ?2, size, modified, name FROM "
    "photo_fingerprint WHERE photo_id = ?1 ON CONFLICT(photo_id) DO NOTHING",
    "DELETE FROM photo_fingerprint WHERE photo_id = ?1",
};

}  // namespace

StorageResult<std::vector<SqliteLocalStore::FingerprintEntry>> SqliteLocalStore::fingerprints() const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(
        locked->get(), "SELECT photo_id, size, modified, name FROM photo_fingerprint ORDER BY photo_id");
    if (!stmt) return std::unexpected(stmt.error());
    // The column numbers follow the SELECT above. An unreadable column makes the callback return
    // an error in place of an entry.
    return sqlite::collect_rows(*stmt, [](const sqlite::Statement& row) -> StorageResult<FingerprintEntry> {
        auto photo = sqlite::read_text(row, 0);
        if (!photo) return std::unexpected(photo.error());
        auto size = sqlite::read_u64(row, 1);
        if (!size) return std::unexpected(size.error());
        auto modified = sqlite::read_i64(row, 2);
        if (!modified) return std::unexpected(modified.error());
        auto name = sqlite::read_text(row, 3);
        if (!name) return std::unexpected(name.error());
        return FingerprintEntry{kd::PhotoId(std::move(*photo)),
                                kd::MediaFingerprint{*size, *modified, std::move(*name)}};
    });
}

StorageResult<void> SqliteLocalStore::remember_fingerprints(std::span<const FingerprintEntry> entries) const {
    // An empty list needs neither the lock nor a transaction.
    if (entries.empty()) return {};
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();
    return sqlite::in_transaction(db, [&]() -> StorageResult<void> {
        // Prepared inside the callback, so the statement is destroyed when the callback returns
        // and does not outlive the work of the transaction. One prepared statement serves all
        // entries.
        auto stmt = sqlite::Statement::prepare(
            db,
            "INSERT INTO photo_fingerprint (photo_id, size, modified, name) VALUES (?1, ?2, ?3, ?4) ON "
            "CONFLICT(photo_id) DO UPDATE SET size = excluded.size, modified = excluded.modified, name = "
            "excluded.name");
        if (!stmt) return std::unexpected(stmt.error());
        for (const auto& [photo, fp] : entries) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // each round starts with a reset. If a photo occurs twice in the list, the later entry
            // overwrites the earlier one.
            stmt->reset().bind(1, photo.view());
            if (auto bound = sqlite::bind_u64(*stmt, 2, fp.size); !bound) return bound;
            stmt->bind(3, fp.modified).bind(4, std::string_view(fp.name));
            if (auto ok = stmt->run(); !ok) return ok;
        }
        return {};
    });
}

StorageResult<void> SqliteLocalStore::forget_fingerprints(std::span<const kd::PhotoId> photos) const {
    if (photos.empty()) return {};
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();
    return sqlite::in_transaction(db, [&]() -> StorageResult<void> {
        auto stmt = sqlite::Statement::prepare(db, "DELETE FROM photo_fingerprint WHERE photo_id = ?1");
        if (!stmt) return std::unexpected(stmt.error());
        for (const auto& photo : photos) {
            // A photo without a stored fingerprint matches no row, which is not an error, so the
            // list may name unknown or repeated photos.
            stmt->reset().bind(1, photo.view());
            if (auto ok = stmt->run(); !ok) return ok;
        }
        return {};
    });
}

// Pairs are applied one after another, so their order counts. A to B followed by B to C carries
// the rows of A on to C; with the pairs the other way round they stay at B. A to B followed by B
// to A does not swap the two photos: both sets of rows end up merged under A.
StorageResult<void> SqliteLocalStore::rekey_photos(std::span<const RekeyPair> pairs) const {
    if (pairs.empty()) return {};
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();
    return sqlite::in_transaction(db, [&]() -> StorageResult<void> {
        // All statements are prepared before the first pair is handled, so SQL that does not fit
        // the schema fails before a row is touched.
        std::array<sqlite::Statement, REKEY_STATEMENTS.size()> stmts;
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            auto prepared = sqlite::Statement::prepare(db, REKEY_STATEMENTS[i]);
            if (!prepared) return std::unexpected(prepared.error());
            stmts[i] = std::move(*prepared);
        }
        for (const auto& [from, to] : pairs) {
            // This skip protects data: with equal ids the copy would conflict with its own row and
            // do nothing, and the delete after it would then remove that row.
            if (from == to) continue;
            for (std::size_t i = 0; i < stmts.size(); ++i) {
                stmts[i].reset().bind(1, from.view());
                // The copies (even positions) take the new id as ?2.
                if (i % 2 == 0) stmts[i].bind(2, to.view());
                // The first failure leaves the callback with an error, and neither the remaining
                // statements nor the remaining pairs are run.
                if (auto ok = stmts[i].run(); !ok) return ok;
            }
        }
        return {};
    });
}

}  // namespace kavelon_storage
