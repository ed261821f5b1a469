// Tags and photo-tag assignments.

#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/rows.hpp"
#include "sqlite/tag_rows.hpp"

namespace kavelon_storage {

namespace kd = kavelon_domain;

// Empty when the id yields no counter number, which lets read_highest_tag_number skip such ids
// instead of failing on them.
std::optional<std::uint64_t> tag_id_number(std::string_view id) {
    return kd::TagId(std::string(id)).counter_number();
}

namespace sqlite {

// The range is checked on the 64-bit value, before narrowing: a plain cast would turn a stored 256
// into 0 and pass it off as a real colour.
std::expected<std::uint8_t, std::string> color_channel(std::int64_t value) {
    if (value < 0 || value > 255)
        return std::unexpected(fmt::format("некорректный цвет тега в кэше: {}", value));
    return static_cast<std::uint8_t>(value);
}

namespace {

// For stored values that SQLite could read but the domain types refuse. The code is
// SQLITE_MISMATCH, so StorageError::file_damaged() stays false for them: one bad value does not
// count as a damaged file.
StorageError conversion_error(const std::string& message) {
    return StorageError::sqlite(
        SQLITE_MISMATCH, fmt::format("Conversion error from type {} at index: {}, {}", "Text", 0, message));
}

}  // namespace

// Columns are read by position, so a query handing rows to this must select them in the order
// read_tags does. The first column that cannot be read or is out of range ends the conversion, and
// no partly filled Tag is returned.
StorageResult<kd::Tag> row_to_tag(const Statement& row) {
    auto id = read_text(row, 0);
    if (!id) return std::unexpected(id.error());
    auto name = read_text(row, 1);
    if (!name) return std::unexpected(name.error());
    // Columns 2 to 6 in order: ints[0..2] are red, green and blue, ints[3] is the sort order,
    // ints[4] the exported flag.
    std::int64_t ints[5];
    for (int i = 0; i < 5; ++i) {
        auto v = read_i64(row, 2 + i);
        if (!v) return std::unexpected(v.error());
        ints[i] = *v;
    }
    // The name goes through the same parse as a new one, since the file may hold text that was
    // never validated here.
    auto parsed = kd::TagName::parse(*name);
    if (!parsed) {
        return std::unexpected(
            conversion_error(fmt::format("некорректное имя тега в кэше: {}", parsed.error().message())));
    }
    std::uint8_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        auto c = color_channel(ints[i]);
        if (!c) return std::unexpected(conversion_error(c.error()));
        rgb[i] = *c;
    }
    const std::int64_t order = ints[3];
    // The bound is the largest uint32_t, 4294967295. A stored 4294967296 would otherwise become 0
    // in the cast below and move the tag to the front.
    if (order < 0 || order > std::int64_t{0xFFFFFFFF}) {
        return std::unexpected(conversion_error(fmt::format("некорректный порядок тега в кэше: {}", order)));
    }
    return kd::Tag{kd::TagId(std::move(*id)), std::move(*parsed), kd::TagColor{rgb[0], rgb[1], rgb[2]},
                   static_cast<std::uint32_t>(order), ints[4] != 0};
}

namespace {

// Equal sort_order values fall back to the normalized name, so tags sharing one position still
// come out in a steady order.
StorageResult<std::vector<kd::Tag>> read_tags(sqlite3* db) {
    auto stmt = Statement::prepare(
        db,
        "SELECT id, name, color_r, color_g, color_b, sort_order, exported FROM tags ORDER BY sort_order, "
        "name_normalized");
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows(*stmt, row_to_tag);
}

// The largest number is picked here and not by SQL, because ids compare as text there: 'tag-9'
// sorts after 'tag-10'. LIKE only narrows the rows; tag_id_number decides which ids count. The
// result is 0 when none does.
StorageResult<std::uint64_t> read_highest_tag_number(sqlite3* db) {
    // Only the ids: a row whose other columns are damaged still holds its id.
    auto stmt = Statement::prepare(db, "SELECT id FROM tags WHERE id LIKE 'tag-%'");
    if (!stmt) return std::unexpected(stmt.error());
    std::uint64_t highest = 0;
    auto done = stmt->for_each_row([&](const Statement& row) -> StorageResult<void> {
        // column_text returns a view into the current row, valid until the next step, so the
        // number is taken from it at once.
        if (auto n = tag_id_number(row.column_text(0)); n && *n > highest) highest = *n;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return highest;
}

using Assignment = std::pair<kd::PhotoId, kd::TagId>;

StorageResult<std::vector<Assignment>> read_assignments(sqlite3* db) {
    auto stmt = Statement::prepare(db, "SELECT photo_id, tag_id FROM photo_tags ORDER BY photo_id, tag_id");
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows(*stmt, [](const Statement& row) -> StorageResult<Assignment> {
        auto photo = read_text(row, 0);
        if (!photo) return std::unexpected(photo.error());
        auto tag = read_text(row, 1);
        if (!tag) return std::unexpected(tag.error());
        return Assignment{kd::PhotoId(std::move(*photo)), kd::TagId(std::move(*tag))};
    });
}

// Runs `sql` once for every (photo, tag) pair in one transaction.
template <class BindExtra>
StorageResult<void> for_each_pair(sqlite3* db, std::string_view sql, std::span<const kd::PhotoId> photos,
                                  std::span<const kd::TagId> tags, BindExtra&& bind_extra) {
    // One prepared statement serves the whole batch: 2 photos and 3 tags make 6 runs. The first
    // failing run returns its error out of the transaction body, and the remaining pairs are not
    // tried.
    return in_transaction(db, [&]() -> StorageResult<void> {
        auto stmt = Statement::prepare(db, sql);
        if (!stmt) return std::unexpected(stmt.error());
        // Checked after the prepare, so SQL that does not compile is reported even for an empty
        // batch.
        if (photos.empty() || tags.empty()) return {};
        for (const auto& photo : photos) {
            for (const auto& tag : tags) {
                // SQLite refuses new bindings on a statement that has run and not been reset.
                // reset() also clears the old values, which is why bind_extra has to run again for
                // each pair and not once before the loops.
                stmt->reset().bind(1, photo.view()).bind(2, std::string_view(tag.text()));
                bind_extra(*stmt);
                if (auto ok = stmt->run(); !ok) return ok;
            }
        }
        return {};
    });
}

}  // namespace

}  // namespace sqlite

// Tags and the highest number are read under one hold of the connection, the assignments under a
// second. The inner block ends the first hold before connection() is called again.
StorageResult<TagSnapshot> SqliteLocalStore::tag_snapshot_inner() const {
    TagSnapshot snapshot;
    {
        auto locked = connection();
        if (!locked) return std::unexpected(locked.error());
        auto tags = sqlite::read_tags(locked->get());
        if (!tags) return std::unexpected(tags.error());
        auto highest = sqlite::read_highest_tag_number(locked->get());
        if (!highest) return std::unexpected(highest.error());
        snapshot.tags = std::move(*tags);
        snapshot.highest_tag_number = *highest;
    }
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto assignments = sqlite::read_assignments(locked->get());
    if (!assignments) return std::unexpected(assignments.error());
    snapshot.assignments = std::move(*assignments);
    return snapshot;
}

// Reads nothing but ids, so it still answers when a damaged name or colour would make
// tag_snapshot_inner fail.
StorageResult<std::uint64_t> SqliteLocalStore::highest_tag_number() const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    return sqlite::read_highest_tag_number(locked->get());
}

// created_at is inserted but missing from the DO UPDATE list, so an existing tag keeps its first
// creation time however often it is saved. Only a clash on id turns into an update; a clash on
// another unique column is returned as an error.
StorageResult<void> SqliteLocalStore::upsert_tag_inner(const kd::Tag& tag) const {
    // Both texts are made before the connection is taken, which keeps the hold down to the
    // database work.
    const std::string normalized = tag.name.normalized();
    const std::string created_at = sqlite::now_time_text();
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(
        locked->get(),
        "INSERT INTO tags (id, name, name_normalized, color_r, color_g, color_b, sort_order, exported, "
        "created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
        "name_normalized = excluded.name_normalized, color_r = excluded.color_r, color_g = excluded.color_g, "
        "color_b = excluded.color_b, sort_order = excluded.sort_order, exported = excluded.exported");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, std::string_view(tag.id.text()))
        .bind(2, std::string_view(tag.name.text()))
        .bind(3, std::string_view(normalized))
        .bind(4, std::int64_t{tag.color.r})
        .bind(5, std::int64_t{tag.color.g})
        .bind(6, std::int64_t{tag.color.b})
        .bind(7, std::int64_t{tag.sort_order})
        .bind(8, std::int64_t{tag.exported ? 1 : 0})
        .bind(9, std::string_view(created_at));
    return stmt->run();
}

// An id that is not in the table deletes nothing and still counts as success.
StorageResult<void> SqliteLocalStore::delete_tag_inner(const kd::TagId& id) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(locked->get(), "DELETE FROM tags WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, std::string_view(id.text()));
    return stmt->run();
}

// A tag id missing from tags selects no row and is skipped without an error. A pair already
// present keeps its first assigned_at because of DO NOTHING. Pairs added by one call share one
// time, taken before the loop.
StorageResult<void> SqliteLocalStore::assign_tags_inner(std::span<const kd::PhotoId> photos,
                                                        std::span<const kd::TagId> tags) const {
    const std::string assigned_at = sqlite::now_time_text();
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    return sqlite::for_each_pair(
        locked->get(),
        "INSERT INTO photo_tags (photo_id, tag_id, assigned_at) SELECT ?1, ?2, ?3 WHERE "
        "EXISTS (SELECT 1 FROM tags WHERE id = ?2) ON CONFLICT(photo_id, tag_id) DO NOTHING",
        photos, tags, [&](sqlite::Statement& stmt) { stmt.bind(3, std::string_view(assigned_at)); });
}

// Pairs that are not assigned are passed over silently. The SQL has no third parameter, hence the
// empty binder.
StorageResult<void> SqliteLocalStore::unassign_tags_inner(std::span<const kd::PhotoId> photos,
                                                          std::span<const kd::TagId> tags) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    return sqlite::for_each_pair(locked->get(), "DELETE FROM photo_tags WHERE photo_id = ?1 AND tag_id = ?2",
                                 photos, tags, [](sqlite::Statement&) {});
}

}  // namespace kavelon_storage
