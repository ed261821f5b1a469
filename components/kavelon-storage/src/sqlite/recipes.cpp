// Stored edit recipes, one row per photo.

#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

namespace kd = kavelon_domain;

namespace sqlite {

namespace {

StorageError recipe_error(const kavelon_base::JsonError& e) {
    if (e.line == 0) return StorageError::recipe(e.message);
    return StorageError::recipe(fmt::format("{} at line {} column {}", e.message, e.line, e.column));
}

StorageResult<kd::EditRecipeRecord> decode_recipe(std::string_view json) {
    auto record = kd::EditRecipeRecord::from_json(json);
    if (!record) return std::unexpected(recipe_error(record.error()));
    return std::move(*record);
}

}  // namespace

// Binds one text parameter, steps once and reads column 0 as text.
StorageResult<std::optional<std::string>> single_text(sqlite3* db, std::string_view sql,
                                                      std::string_view param) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, param);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // No row gives an empty optional inside a successful result. Callers can thus tell a missing
    // entry from an empty text and from a failure.
    if (!*row) return std::optional<std::string>();
    auto text = read_text(*stmt, 0);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

}  // namespace sqlite

// A photo without edits is a success with an empty optional, while a stored recipe that cannot be
// decoded is an error. The inner block ends the lock once the text is copied out, so decoding does
// not keep other callers waiting.
StorageResult<std::optional<kd::EditRecipeRecord>> SqliteLocalStore::edit_recipe_inner(
    const kd::PhotoId& photo) const {
    std::optional<std::string> json;
    {
        auto locked = connection();
        if (!locked) return std::unexpected(locked.error());
        auto read = sqlite::single_text(
            locked->get(), "SELECT recipe_json FROM photo_edits WHERE photo_id = ?1", photo.view());
        if (!read) return std::unexpected(read.error());
        json = std::move(*read);
    }
    if (!json) return std::optional<kd::EditRecipeRecord>();
    auto record = sqlite::decode_recipe(*json);
    if (!record) return std::unexpected(record.error());
    return std::optional<kd::EditRecipeRecord>(std::move(*record));
}

StorageResult<std::vector<std::pair<kd::PhotoId, kd::EditRecipeRecord>>>
SqliteLocalStore::all_edit_recipes_inner() const {
    // The texts are read under the lock and decoded after it, so other
    // callers do not wait for the JSON work.
    using StoredRow = std::pair<std::string, StorageResult<std::string>>;
    std::vector<StoredRow> rows;
    {
        auto locked = connection();
        if (!locked) return std::unexpected(locked.error());
        // No order is asked for, so callers must not rely on the sequence of the photos.
        auto stmt =
            sqlite::Statement::prepare(locked->get(), "SELECT photo_id, recipe_json FROM photo_edits");
        if (!stmt) return std::unexpected(stmt.error());
        auto read = sqlite::collect_rows(*stmt, [](const sqlite::Statement& row) -> StorageResult<StoredRow> {
            auto photo = sqlite::read_text(row, 0);
            if (!photo) return std::unexpected(photo.error());
            // The result of reading the recipe is stored as it is, error included, so an
            // unreadable text does not stop the query. An unreadable photo id does, because
            // without it the row could not be assigned to a photo or named in the log.
            return StoredRow{std::move(*photo), sqlite::read_text(row, 1)};
        });
        if (!read) return std::unexpected(read.error());
        rows = std::move(*read);
    }
    std::vector<std::pair<kd::PhotoId, kd::EditRecipeRecord>> out;
    out.reserve(rows.size());
    for (auto& [photo, json] : rows) {
        // One damaged row must not hide every other photo's edits; the
        // single load of that photo still reports it.
        auto record = json ? sqlite::decode_recipe(*json)
                           : StorageResult<kd::EditRecipeRecord>(std::unexpected(json.error()));
        if (!record) {
            // The log line carries a token made from the photo id, not the id itself.
            LOG_WARN("kavelon_storage::sqlite::store",
                     "рецепт правок не читается и пропущен photo={} error={}",
                     kd::photo_key::path_token(photo), record.error().display());
            continue;
        }
        // The id is moved out just here, after the log line above had its chance to use it.
        out.emplace_back(kd::PhotoId(std::move(photo)), std::move(*record));
    }
    return out;
}

StorageResult<void> SqliteLocalStore::save_edit_recipe_inner(const kd::PhotoId& photo,
                                                             const kd::EditRecipeRecord& record) const {
    // The JSON and the time are made before the lock is taken, which keeps the locked part short.
    // Both strings are bound as views below and live until the function returns, so they outlast
    // the run of the statement.
    const std::string json = record.to_json();
    const std::string updated_at = sqlite::now_time_text();
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    // Keeps one row per photo: a second save replaces the recipe, its source version and the time
    // together, so the three belong to the same save.
    auto stmt = sqlite::Statement::prepare(
        locked->get(),
        "INSERT INTO photo_edits (photo_id, recipe_json, source_version, updated_at) VALUES (?1, ?2, ?3, ?4) "
        "ON "
        "CONFLICT(photo_id) DO UPDATE SET recipe_json = excluded.recipe_json, source_version = "
        "excluded.source_version, updated_at = excluded.updated_at");
    if (!stmt) return std::unexpected(stmt.error());
    // source_version also gets a column of its own beside the JSON, and both are taken from the
    // same record.
    stmt->bind(1, photo.view())
        .bind(2, std::string_view(json))
        .bind(3, std::string_view(record.source_version))
        .bind(4, std::string_view(updated_at));
    return stmt->run();
}

// Removing the edits of a photo that has none succeeds, since a DELETE that matches no row is not
// an error. Tags and fingerprint are not touched by this statement.
StorageResult<void> SqliteLocalStore::remove_edit_recipe_inner(const kd::PhotoId& photo) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(locked->get(), "DELETE FROM photo_edits WHERE photo_id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, photo.view());
    return stmt->run();
}

}  // namespace kavelon_storage
