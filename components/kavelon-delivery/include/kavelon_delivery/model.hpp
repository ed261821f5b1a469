#pragma once
// The delivery queue: every object offered in one session and where it
// stands. Plain data; the session guards it with its lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/hash.hpp"

namespace kavelon_delivery {

enum class DeliverySource : std::uint8_t {
    LocalFile,
    ArchiveEntry,
    YandexDiskResource,
    S3Object,
    GoogleDriveResource,
    DropboxResource,
    OneDriveResource,
    WebDavResource,
};

enum class DeliveryVariant : std::uint8_t { Original, Edited, OriginalAndEdited, SourceArchive, ZipSelection };

enum class DeliveryTransport : std::uint8_t {
    DirectLan,
    DirectInternet,
    InternetRelayOptIn,
    Browser,
    MobileCompanion,
    ReadOnlyWebDav,
    TelegramDocument,
};

enum class DeliveryStatus : std::uint8_t {
    Pending,
    Preparing,
    Ready,
    Transferring,
    Delivered,
    Failed,
    Cancelled,
    Expired,
};

enum class SessionStatusView : std::uint8_t { AwaitingPairing, Paired, Completed, Expired, Revoked };

// Stored (snake case) names.
std::string_view stored_name(DeliverySource value);
std::string_view stored_name(DeliveryVariant value);
std::string_view stored_name(DeliveryTransport value);
std::string_view stored_name(DeliveryStatus value);
std::string_view stored_name(SessionStatusView value);
// "Ready", "Delivered", … as messages name them.
std::string_view message_name(DeliveryStatus value);

[[nodiscard]] bool is_terminal(DeliveryStatus status);

struct DeliveryItem {
    DeliveryId id;
    std::string name;
    std::uint64_t size = 0;
    Sha256Digest sha256;
    DeliverySource source = DeliverySource::LocalFile;
    DeliveryVariant variant = DeliveryVariant::Original;
    DeliveryTransport transport = DeliveryTransport::DirectLan;
    DeliveryStatus status = DeliveryStatus::Pending;
    std::int64_t created_at = 0;
    std::uint64_t ttl_seconds = 0;
    // Times the item entered `transferring`; stops at the largest value.
    std::uint32_t attempts = 0;

    friend bool operator==(const DeliveryItem&, const DeliveryItem&) = default;
};

struct TransferMetrics {
    std::uint64_t total = 0;
    std::uint64_t delivered = 0;
    std::uint64_t failed = 0;
    std::uint64_t cancelled = 0;
    std::uint64_t expired = 0;
    std::uint64_t pending = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t delivered_bytes = 0;
    std::uint64_t attempts = 0;

    // One log line; the rate is "n/a" for an elapsed time of zero.
    [[nodiscard]] std::string summary_line(std::chrono::nanoseconds elapsed) const;

    friend bool operator==(const TransferMetrics&, const TransferMetrics&) = default;
};

struct DeliveryQueue {
    std::vector<DeliveryItem> items;

    // The first item of that id.
    [[nodiscard]] const DeliveryItem* get(std::string_view id) const;
    // Moves the first item of that id when the transition table allows it;
    // otherwise nothing changes.
    std::expected<DeliveryItem*, DeliveryError> transition(std::string_view id, DeliveryStatus target);
    // The same for an item of this queue in hand.
    static std::expected<DeliveryItem*, DeliveryError> transition(DeliveryItem& item, DeliveryStatus target);
    [[nodiscard]] TransferMetrics metrics() const;

    friend bool operator==(const DeliveryQueue&, const DeliveryQueue&) = default;
};

[[nodiscard]] bool transition_allowed(DeliveryStatus from, DeliveryStatus to);

// Compact JSON; reading is all or nothing and keeps the reader's text.
std::string to_json(const DeliveryQueue& queue);
std::expected<DeliveryQueue, kavelon_base::JsonError> queue_from_json(std::string_view text);
// For stored forms that embed a queue.
void append_queue_json(std::string& out, const DeliveryQueue& queue);
bool read_queue(kavelon_base::JsonReader& reader, DeliveryQueue& out);
std::optional<SessionStatusView> parse_session_status(std::string_view stored);

struct DeliveryQueueSnapshot {
    // Fingerprint, "-", creation time in decimal seconds.
    std::string session_key;
    std::string fingerprint;
    DeliveryQueue queue;
    std::int64_t created_at = 0;
    std::uint64_t ttl_seconds = 0;
    SessionStatusView status = SessionStatusView::AwaitingPairing;

    friend bool operator==(const DeliveryQueueSnapshot&, const DeliveryQueueSnapshot&) = default;
};

// Where the delivery host keeps the history of past sessions.
class DeliveryQueueStore {
public:
    virtual ~DeliveryQueueStore() = default;
    virtual std::expected<void, std::string> save(const DeliveryQueueSnapshot& snapshot) = 0;
    // Newest first.
    virtual std::expected<std::vector<DeliveryQueueSnapshot>, std::string> load_recent(std::size_t limit) = 0;
    // Keeps the newest `keep`; returns how many were removed.
    virtual std::expected<std::size_t, std::string> prune(std::size_t keep) = 0;
};

}  // namespace kavelon_delivery
