#pragma once
// One LAN delivery in progress: the manifest, the queue that tracks each
// object, the pairing secrets and the reader of the bytes. A cheap handle;
// copies share one session and may be used from any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/manifest.hpp"
#include "kavelon_delivery/model.hpp"
#include "kavelon_delivery/pairing.hpp"
#include "kavelon_delivery/range.hpp"
#include "kavelon_delivery/reader.hpp"

namespace kavelon_delivery {

struct TransferLimits {
    std::size_t max_parallel = 4;
    std::size_t max_requests = 64;
    std::chrono::nanoseconds ttl = std::chrono::seconds(1800);
    std::chrono::nanoseconds stream_idle = std::chrono::seconds(60);
};

struct RangePlan {
    std::uint64_t start = 0;  // inclusive
    std::uint64_t end = 0;    // exclusive
    std::uint64_t total = 0;

    friend bool operator==(const RangePlan&, const RangePlan&) = default;
};

struct SessionView {
    std::string fingerprint;
    SessionStatusView status = SessionStatusView::AwaitingPairing;
    std::optional<std::string> device;
    std::uint64_t total = 0;
    std::uint64_t delivered = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t delivered_bytes = 0;
    std::uint64_t remaining_seconds = 0;

    // Compact, members in declaration order.
    [[nodiscard]] std::string to_json() const;

    friend bool operator==(const SessionView&, const SessionView&) = default;
};

struct OpenedRange {
    std::unique_ptr<ByteStream> stream;
    RangePlan plan;
};

class TransferSession {
    struct Inner;

public:
    static TransferSession start(const Clock& clock, std::shared_ptr<const Manifest> manifest,
                                 std::shared_ptr<EntryReader> reader, TransferLimits limits);

    std::expected<void, DeliveryError> ensure_live(const Clock& clock) const;
    std::expected<std::string, DeliveryError> pair(std::string_view token, std::string_view device,
                                                   const Clock& clock) const;
    std::expected<void, DeliveryError> authorize(std::string_view token, const Clock& clock) const;
    std::expected<void, DeliveryError> authorize_webdav(std::string_view password, const Clock& clock) const;
    void revoke() const;
    [[nodiscard]] std::string fingerprint() const;
    [[nodiscard]] std::string pairing_token() const;
    [[nodiscard]] std::string webdav_password() const;
    [[nodiscard]] std::int64_t created_at() const;

    [[nodiscard]] const ManifestEntry* find(std::string_view id) const;

    // The queue under its lock for as long as the guard lives.
    class QueueGuard {
    public:
        DeliveryQueue& operator*() const { return *queue_; }
        DeliveryQueue* operator->() const { return queue_; }

    private:
        friend class TransferSession;
        QueueGuard(std::mutex& m, DeliveryQueue& q) : lock_(m), queue_(&q) {}
        std::unique_lock<std::mutex> lock_;
        DeliveryQueue* queue_;
    };
    [[nodiscard]] QueueGuard queue_lock() const;

    std::expected<RangePlan, DeliveryError> plan_range(std::string_view id, std::optional<ByteRange> range) const;
    std::expected<RangePlan, DeliveryError> head_range(std::string_view id, std::optional<ByteRange> range,
                                                       const Clock& clock) const;
    // Blocks while the reader opens; never call it on a network thread.
    std::expected<OpenedRange, DeliveryError> open_range(std::string_view id, std::optional<ByteRange> range,
                                                         const Clock& clock) const;
    std::expected<void, DeliveryError> ack(std::string_view id) const;
    std::expected<void, DeliveryError> cancel(std::string_view id) const;

    // The paired device never acknowledges (a browser on the transfer
    // page): from now on an object sent to it whole counts as delivered,
    // and a delivered object can still be fetched again.
    void count_whole_sends() const;
    // An object, or every object, left the server whole. Nothing changes
    // unless whole sends count.
    void sent_whole(std::string_view id) const;
    void sent_all_whole() const;

    [[nodiscard]] SessionView view(const Clock& clock) const;
    [[nodiscard]] TransferMetrics metrics() const;
    [[nodiscard]] std::uint64_t elapsed(const Clock& clock) const;
    [[nodiscard]] DeliveryQueueSnapshot snapshot(const Clock& clock) const;

    [[nodiscard]] const std::shared_ptr<const Manifest>& manifest() const;
    [[nodiscard]] const std::shared_ptr<EntryReader>& reader() const;
    [[nodiscard]] const TransferLimits& limits() const;

private:
    explicit TransferSession(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
    std::expected<void, DeliveryError> finish(std::string_view id, DeliveryStatus target) const;
    [[nodiscard]] bool counts_whole_sends() const;

    std::shared_ptr<Inner> inner_;
};

}  // namespace kavelon_delivery
