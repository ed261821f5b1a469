// The history of delivery sessions, newest first.

#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

namespace {

// Columns are read by position, so the SELECT in delivery_snapshots must keep this order: key,
// fingerprint, creation time, ttl, status, items. The first column that cannot be read fails the
// record, and no half-filled one is returned.
StorageResult<DeliveryQueueRecord> read_record(const sqlite::Statement& row) {
    DeliveryQueueRecord r;
    auto key = sqlite::read_text(row, 0);
    if (!key) return std::unexpected(key.error());
    auto fingerprint = sqlite::read_text(row, 1);
    if (!fingerprint) return std::unexpected(fingerprint.error());
    auto created = sqlite::read_i64(row, 2);
    if (!created) return std::unexpected(created.error());
    auto ttl = sqlite::read_u64(row, 3);
    if (!ttl) return std::unexpected(ttl.error());
    auto status = sqlite::read_text(row, 4);
    if (!status) return std::unexpected(status.error());
    auto items = sqlite::read_text(row, 5);
    if (!items) return std::unexpected(items.error());
    return DeliveryQueueRecord{std::move(*key),    std::move(*fingerprint), *created, *ttl,
                               std::move(*status), std::move(*items)};
}

}  // namespace

// Sessions made at the same moment are ordered by key, so repeated calls return them in the same
// order and a limit cuts at the same place.
StorageResult<std::vector<DeliveryQueueRecord>> SqliteLocalStore::delivery_snapshots(
    std::uint64_t max_count) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(locked->get(),
                                           "SELECT session_key, fingerprint, created_at, ttl_seconds, "
                                           "status, items_json FROM delivery_queue ORDER BY "
                                           "created_at DESC, session_key DESC LIMIT ?1");
    if (!stmt) return std::unexpected(stmt.error());
    // LIMIT is a signed number and SQLite takes a negative one as no limit, so an unsigned count
    // must not be bound as raw bits.
    stmt->bind(1, sqlite::clamp_count(max_count));
    return sqlite::collect_rows(*stmt, read_record);
}

// Keeps one row per session key: saving again overwrites every other column. That includes
// created_at, so a later save can move a session to another place in the history.
StorageResult<void> SqliteLocalStore::save_delivery_snapshot(const DeliveryQueueRecord& record) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(
        locked->get(),
        "INSERT INTO delivery_queue ( session_key, fingerprint, created_at, ttl_seconds, status, items_json "
        ") VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(session_key) DO UPDATE SET fingerprint = excluded.fingerprint, "
        "created_at = excluded.created_at, ttl_seconds = excluded.ttl_seconds, status = excluded.status, "
        "items_json "
        "= excluded.items_json");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, std::string_view(record.session_key))
        .bind(2, std::string_view(record.fingerprint))
        .bind(3, record.created_at);
    // The unsigned value may fail to bind, which is why it stands apart from the chained calls.
    // The return comes before the statement runs, so nothing is written then.
    if (auto bound = sqlite::bind_u64(*stmt, 4, record.ttl_seconds); !bound) return bound;
    stmt->bind(5, std::string_view(record.status)).bind(6, std::string_view(record.items_json));
    return stmt->run();
}

// Ranks sessions exactly as delivery_snapshots does, so the rows kept are those it would list for
// the same count. With creation times 10, 20 and 30 and keep 2, the row of 10 is deleted and 1 is
// returned. With keep 0 the inner list is empty, NOT IN holds for each row and the table is
// emptied.
StorageResult<std::uint64_t> SqliteLocalStore::prune_delivery_snapshots(std::uint64_t keep) const {
    auto locked = connection();
    if (!locked) return std::unexpected(locked.error());
    auto stmt = sqlite::Statement::prepare(locked->get(),
                                           "DELETE FROM delivery_queue WHERE session_key NOT IN ( SELECT "
                                           "session_key FROM delivery_queue ORDER BY "
                                           "created_at DESC, session_key DESC LIMIT ?1 )");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, sqlite::clamp_count(keep));
    if (auto ok = stmt->run(); !ok) return std::unexpected(ok.error());
    // SQLite keeps this count per connection for the latest finished change. It is read while the
    // lock is still held, so a statement of another caller cannot replace it first.
    return static_cast<std::uint64_t>(sqlite3_changes64(locked->get()));
}

}  // namespace kavelon_storage
