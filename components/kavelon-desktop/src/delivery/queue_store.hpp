#pragma once
// The delivery history in the catalogue: one row per LAN session, written
// when it is published and again when it ends, the newest 20 kept.

#include <cstddef>
#include <memory>
#include <optional>

#include "kavelon_delivery/model.hpp"
#include "kavelon_storage/catalogue_rows.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"

namespace kavelon_desktop::queue_store {

inline constexpr std::size_t KEEP_SESSIONS = 20;

class SqliteQueueStore final : public kavelon_delivery::DeliveryQueueStore {
public:
    explicit SqliteQueueStore(std::shared_ptr<kavelon_storage::SqliteLocalStore> store) : store_(std::move(store)) {}

    std::expected<void, std::string> save(const kavelon_delivery::DeliveryQueueSnapshot& snapshot) override;
    std::expected<std::vector<kavelon_delivery::DeliveryQueueSnapshot>, std::string> load_recent(
        std::size_t limit) override;
    std::expected<std::size_t, std::string> prune(std::size_t keep) override;

private:
    std::shared_ptr<kavelon_storage::SqliteLocalStore> store_;
};

// Saves, and only warns when that fails: a broken catalogue never stops a
// delivery.
void record_snapshot(kavelon_delivery::DeliveryQueueStore& store, const kavelon_delivery::DeliveryQueueSnapshot& snapshot);

// Nothing, with a warning, for a row whose items or status cannot be read.
std::optional<kavelon_delivery::DeliveryQueueSnapshot> snapshot_from_record(
    const kavelon_storage::DeliveryQueueRecord& record);

// The start-up line about the newest session: its fingerprint, status and
// creation time, delivered and total items, delivered bytes and attempts.
std::string history_line(const kavelon_delivery::DeliveryQueueSnapshot& snapshot);

// Reads the newest row once and logs it.
void log_newest(kavelon_delivery::DeliveryQueueStore& store);

}  // namespace kavelon_desktop::queue_store
