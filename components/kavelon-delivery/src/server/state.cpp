/*
 * Hands out request slots without blocking and resolves WebDAV names to manifest entries.
 */
#include "kavelon_delivery/server/state.hpp"

namespace kavelon_delivery::server {

bool Semaphore::try_acquire() {
    std::size_t n = permits_.load();
    while (n > 0) {
        // A failed exchange reloads n with the current count, so the loop retries against fresh
        // values and gives up only on seeing zero.
        if (permits_.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

std::expected<std::shared_ptr<SlotGuard>, DeliveryError> AppState::acquire() const {
    if (!slots->try_acquire()) return std::unexpected(DeliveryError::server("busy"));
    return std::make_shared<SlotGuard>(slots);
}

const ManifestEntry* AppState::dav_entry(std::string_view name) const {
    const auto pos = dav->find(name);
    const auto& entries = session.manifest()->entries();
    // Positions in the index refer to manifest entries, so one past the end is treated like an
    // unknown name.
    if (!pos || *pos >= entries.size()) return nullptr;
    return &entries[*pos];
}

}  // namespace kavelon_delivery::server
