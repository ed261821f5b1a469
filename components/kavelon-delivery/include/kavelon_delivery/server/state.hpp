#pragma once
// What every LAN request sees: the session, the clock, the download slots,
// the request gate and the WebDAV names.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>

#include "kavelon_delivery/runtime.hpp"
#include "kavelon_delivery/server/dav_index.hpp"
#include "kavelon_delivery/session.hpp"

namespace kavelon_delivery::server {

// A time-out beyond this has no deadline the clock can hold: no timer then.
inline constexpr std::chrono::nanoseconds kNoTimer = std::chrono::hours(24 * 365 * 100);

// Counted permits that are never waited for: overload is answered at once.
class Semaphore {
public:
    explicit Semaphore(std::size_t permits) : permits_(permits) {}
    bool try_acquire();
    void release() { permits_.fetch_add(1); }
    [[nodiscard]] std::size_t available() const { return permits_.load(); }

private:
    std::atomic<std::size_t> permits_;
};

// One held download slot; comes back exactly once, by `release` or when the
// last holder lets go.
class SlotGuard {
public:
    explicit SlotGuard(std::shared_ptr<Semaphore> semaphore) : semaphore_(std::move(semaphore)) {}
    ~SlotGuard() { release(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    void release() {
        if (!released_.exchange(true)) semaphore_->release();
    }

private:
    std::shared_ptr<Semaphore> semaphore_;
    std::atomic<bool> released_{false};
};

struct AppState {
    std::shared_ptr<const Clock> clock;
    TransferSession session;
    std::shared_ptr<Semaphore> slots;
    std::shared_ptr<Semaphore> gate;
    std::shared_ptr<const DavIndex> dav;
    std::chrono::nanoseconds request_timeout = std::chrono::seconds(30);
    std::chrono::nanoseconds stream_idle = std::chrono::seconds(60);
    // Timers of the watchdogs and the pool the archive writers run on.
    Runtime* runtime = nullptr;

    // Server "busy" when every slot is taken.
    [[nodiscard]] std::expected<std::shared_ptr<SlotGuard>, DeliveryError> acquire() const;
    [[nodiscard]] const ManifestEntry* dav_entry(std::string_view name) const;
};

}  // namespace kavelon_delivery::server
