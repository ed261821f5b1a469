/*
 * Keeps delivery snapshots as rows in the local store and turns rows back into snapshots. Saving
 * writes the status by its stored name and the queue as JSON, then trims old sessions; loading
 * parses both again and drops rows that do not parse. Callers for whom history is secondary use
 * `record_snapshot` and `log_newest`, which turn errors into log lines.
 */
#include "delivery/queue_store.hpp"

#include <fmt/format.h>

#include "kavelon_base/log.hpp"

namespace kavelon_desktop::queue_store {

namespace {

using kavelon_delivery::DeliveryQueueSnapshot;

constexpr std::string_view LOG_TARGET = "kavelon_desktop::delivery";

}  // namespace

std::expected<void, std::string> SqliteQueueStore::save(const DeliveryQueueSnapshot& snapshot) {
    kavelon_storage::DeliveryQueueRecord record{snapshot.session_key,
                                                snapshot.fingerprint,
                                                snapshot.created_at,
                                                snapshot.ttl_seconds,
                                                std::string(kavelon_delivery::stored_name(snapshot.status)),
                                                kavelon_delivery::to_json(snapshot.queue)};
    if (auto saved = store_->save_delivery_snapshot(record); !saved) return std::unexpected(saved.error().display());
    // Pruning comes after the new row is stored, and its failure is only logged: by then the
    // snapshot is saved, so the caller still gets success.
    auto pruned = prune(KEEP_SESSIONS);
    if (!pruned) {
        LOG_WARN(LOG_TARGET, "delivery history not pruned: {}", pruned.error());
    } else if (*pruned > 0) {
        LOG_DEBUG(LOG_TARGET, "delivery history: dropped {} old sessions", *pruned);
    }
    return {};
}

std::expected<std::vector<DeliveryQueueSnapshot>, std::string> SqliteQueueStore::load_recent(std::size_t limit) {
    auto rows = store_->delivery_snapshots(limit);
    if (!rows) return std::unexpected(rows.error().display());
    std::vector<DeliveryQueueSnapshot> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) {
        // One unreadable row does not spoil the rest. The limit applies to rows read, so with a
        // limit of 20 and two bad rows the caller gets 18 snapshots.
        if (auto snapshot = snapshot_from_record(row)) out.push_back(std::move(*snapshot));
    }
    return out;
}

std::expected<std::size_t, std::string> SqliteQueueStore::prune(std::size_t keep) {
    auto deleted = store_->prune_delivery_snapshots(keep);
    if (!deleted) return std::unexpected(deleted.error().display());
    return static_cast<std::size_t>(*deleted);
}

void record_snapshot(kavelon_delivery::DeliveryQueueStore& store, const DeliveryQueueSnapshot& snapshot) {
    if (auto saved = store.save(snapshot); !saved) LOG_WARN(LOG_TARGET, "delivery history not saved: {}", saved.error());
}

std::optional<DeliveryQueueSnapshot> snapshot_from_record(const kavelon_storage::DeliveryQueueRecord& record) {
    // The items are parsed before the status, so a row with both unreadable logs only the items
    // error.
    auto queue = kavelon_delivery::queue_from_json(record.items_json);
    if (!queue) {
        LOG_WARN(LOG_TARGET, "delivery history row {} is unreadable: {}", record.session_key, queue.error().to_string());
        return std::nullopt;
    }
    const auto status = kavelon_delivery::parse_session_status(record.status);
    if (!status) {
        LOG_WARN(LOG_TARGET, "delivery history row {} has unknown status \"{}\"", record.session_key, record.status);
        return std::nullopt;
    }
    // The queue is moved out of the parse result, while the other fields are copied from the
    // record.
    return DeliveryQueueSnapshot{record.session_key, record.fingerprint, std::move(*queue),
                                 record.created_at,  record.ttl_seconds, *status};
}

std::string history_line(const DeliveryQueueSnapshot& snapshot) {
    // The counts are worked out from the queue itself, so the line needs no stored totals.
    const kavelon_delivery::TransferMetrics m = snapshot.queue.metrics();
    return fmt::format("session {}, {}, created at {}, delivered {} of {} items, {} bytes, {} attempts",
                       snapshot.fingerprint, kavelon_delivery::stored_name(snapshot.status), snapshot.created_at,
                       m.delivered, m.total, m.delivered_bytes, m.attempts);
}

void log_newest(kavelon_delivery::DeliveryQueueStore& store) {
    auto newest = store.load_recent(1);
    if (!newest) {
        LOG_WARN(LOG_TARGET, "delivery history not read: {}", newest.error());
        return;
    }
    // An empty list is no error: either there is no history yet, or the newest row was unreadable
    // and `snapshot_from_record` has already warned about it.
    if (!newest->empty()) LOG_INFO(LOG_TARGET, "delivery history: {}", history_line(newest->front()));
}

}  // namespace kavelon_desktop::queue_store
