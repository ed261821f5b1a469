/*
 * Holds the state of one transfer session: the pairing, a delivery queue with a status for each
 * object, and the manifest the objects come from. start fills the queue from the manifest,
 * open_range moves an object to transferring when a download begins, and ack, cancel or a counted
 * whole send ends it. Pairing and queue have a mutex each, so token checks do not wait for queue
 * work. Code that needs both takes the pairing mutex first. Status for display is not stored but
 * worked out from the two on request.
 */
#include "kavelon_delivery/session.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include "kavelon_domain/json_text.hpp"

namespace kavelon_delivery {

// The index, reader, manifest and limits are set while start still has sole hold of the object and
// are only read afterwards, so they need no lock. The pairing and the queue change later and must
// be used under their own mutexes.
struct TransferSession::Inner {
    Inner(const Clock& clock, TransferLimits l) : pairing(clock, l.ttl), limits(l) {}

    mutable std::mutex pairing_mutex;
    PairingSession pairing;
    mutable std::mutex queue_mutex;
    DeliveryQueue queue;
    // Maps an object id to its position in the manifest entries.
    std::unordered_map<std::string, std::size_t> index;
    std::shared_ptr<EntryReader> reader;
    std::shared_ptr<const Manifest> manifest;
    TransferLimits limits;
    // Atomic so that the send methods can test it without taking the queue lock.
    std::atomic<bool> counts_whole_sends{false};
};

namespace {

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    // Compares before adding because unsigned addition wraps. With b = 5, any a above the maximum
    // less 5 gives the maximum.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Drops fractions and turns negative durations into zero: 1.9 s becomes 1 and -3 s becomes 0.
std::uint64_t whole_seconds(std::chrono::nanoseconds d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Queue lock held. A sent object passes through transferring, as a
// download the device acknowledged would have.
void count_sent(DeliveryItem& item) {
    // The two tests are separate on purpose: a ready item passes the first, and the second then
    // sees its new status. Items in other states, such as cancelled ones, are left alone.
    if (item.status == DeliveryStatus::Ready) (void)DeliveryQueue::transition(item, DeliveryStatus::Transferring);
    if (item.status == DeliveryStatus::Transferring) (void)DeliveryQueue::transition(item, DeliveryStatus::Delivered);
}

// Both locks held.
SessionStatusView status_of(const PairingSession& pairing, const DeliveryQueue& queue, std::int64_t now) {
    // The order sets the priority: revoked wins over expired, and both win over missing pairing.
    // The expiry second itself already counts as expired, so expires_at = 100 and now = 100 gives
    // Expired.
    if (pairing.revoked()) return SessionStatusView::Revoked;
    if (now >= pairing.expires_at()) return SessionStatusView::Expired;
    if (!pairing.device()) return SessionStatusView::AwaitingPairing;
    // Starting from false for an empty queue keeps a session without objects from showing as
    // completed. One item that is not delivered, even a cancelled one, keeps it at Paired.
    bool all = !queue.items.empty();
    for (const auto& item : queue.items) all = all && item.status == DeliveryStatus::Delivered;
    return all ? SessionStatusView::Completed : SessionStatusView::Paired;
}

}  // namespace

std::string SessionView::to_json() const {
    using kavelon_domain::append_json_string;
    std::string out = "{\"fingerprint\":";
    append_json_string(out, fingerprint);
    out += ",\"status\":";
    append_json_string(out, stored_name(status));
    out += ",\"device\":";
    // The key is present either way; null tells the reader that no device has paired yet.
    if (device) {
        append_json_string(out, *device);
    } else {
        out += "null";
    }
    out += ",\"total\":" + std::to_string(total);
    out += ",\"delivered\":" + std::to_string(delivered);
    out += ",\"total_bytes\":" + std::to_string(total_bytes);
    out += ",\"delivered_bytes\":" + std::to_string(delivered_bytes);
    out += ",\"remaining_seconds\":" + std::to_string(remaining_seconds);
    out += '}';
    return out;
}

TransferSession TransferSession::start(const Clock& clock, std::shared_ptr<const Manifest> manifest,
                                       std::shared_ptr<EntryReader> reader, TransferLimits limits) {
    auto inner = std::make_shared<Inner>(clock, limits);
    const std::uint64_t ttl = whole_seconds(limits.ttl);
    const auto& entries = manifest->entries();
    inner->queue.items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        DeliveryItem item;
        item.id = e.id;
        item.name = e.name;
        item.size = e.size;
        item.sha256 = e.sha256;
        item.source = e.source;
        item.variant = e.variant;
        item.transport = DeliveryTransport::DirectLan;
        item.status = DeliveryStatus::Pending;
        item.created_at = unix_now(clock);
        item.ttl_seconds = ttl;
        // The item has to be in the queue first, because the move to Ready that follows looks it
        // up by id.
        inner->queue.items.push_back(std::move(item));
        (void)inner->queue.transition(e.id.str(), DeliveryStatus::Ready);
        // If two entries share an id, the later position replaces the earlier one.
        inner->index[e.id.str()] = i;
    }
    inner->manifest = std::move(manifest);
    inner->reader = std::move(reader);
    return TransferSession(std::move(inner));
}

// Like the other pairing wrappers below, it holds the lock for one call and returns by value, so
// the caller keeps no reference into the guarded state.
std::expected<void, DeliveryError> TransferSession::ensure_live(const Clock& clock) const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.ensure_live(clock);
}

std::expected<std::string, DeliveryError> TransferSession::pair(std::string_view token, std::string_view device,
                                                                const Clock& clock) const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.pair(token, device, clock);
}

std::expected<void, DeliveryError> TransferSession::authorize(std::string_view token, const Clock& clock) const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.authorize(token, clock);
}

std::expected<void, DeliveryError> TransferSession::authorize_webdav(std::string_view password,
                                                                     const Clock& clock) const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.authorize_webdav(password, clock);
}

void TransferSession::revoke() const {
    std::lock_guard lock(inner_->pairing_mutex);
    inner_->pairing.revoke();
}

std::string TransferSession::fingerprint() const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.fingerprint();
}

std::string TransferSession::pairing_token() const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.pairing_token();
}

std::string TransferSession::webdav_password() const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.webdav_password();
}

std::int64_t TransferSession::created_at() const {
    std::lock_guard lock(inner_->pairing_mutex);
    return inner_->pairing.created_at();
}

// Needs no lock, as the index and manifest do not change after start. The pointer leads into the
// manifest and must not outlive it; an unknown id gives null.
const ManifestEntry* TransferSession::find(std::string_view id) const {
    const auto it = inner_->index.find(std::string(id));
    if (it == inner_->index.end() || it->second >= inner_->manifest->entries().size()) return nullptr;
    return &inner_->manifest->entries()[it->second];
}

// The guard gives the caller the queue with its mutex held. Calling ack, open_range, view or
// another method that locks the queue from the same thread before letting go would deadlock.
TransferSession::QueueGuard TransferSession::queue_lock() const {
    return QueueGuard(inner_->queue_mutex, inner_->queue);
}

std::expected<RangePlan, DeliveryError> TransferSession::plan_range(std::string_view id,
                                                                    std::optional<ByteRange> range) const {
    const ManifestEntry* entry = find(id);
    if (entry == nullptr) return std::unexpected(DeliveryError::unknown_object());
    const std::uint64_t total = entry->size;
    if (!range) return RangePlan{0, total, total};
    // The end is exclusive. For 100 bytes, 0 to 100 is accepted, while 100 to 100 and 50 to 101
    // are refused. An empty object can therefore be read only without a range.
    if (range->start >= range->end || range->end > total) {
        return std::unexpected(DeliveryError::range_not_satisfiable(total));
    }
    return RangePlan{range->start, range->end, total};
}

// Makes the same liveness and range checks as open_range but leaves the queue alone, so asking for
// headers does not mark an object as transferring.
std::expected<RangePlan, DeliveryError> TransferSession::head_range(std::string_view id,
                                                                    std::optional<ByteRange> range,
                                                                    const Clock& clock) const {
    if (auto live = ensure_live(clock); !live) return std::unexpected(live.error());
    return plan_range(id, range);
}

// Checks that cannot change anything come first: liveness, then the range. Only after both does
// the object change state, and the stream is opened last.
std::expected<OpenedRange, DeliveryError> TransferSession::open_range(std::string_view id,
                                                                      std::optional<ByteRange> range,
                                                                      const Clock& clock) const {
    if (auto live = ensure_live(clock); !live) return std::unexpected(live.error());
    auto plan = plan_range(id, range);
    if (!plan) return std::unexpected(plan.error());
    // Records whether this call moved the object to transferring, since only then may a failure
    // move it back.
    bool moved = false;
    {
        std::lock_guard lock(inner_->queue_mutex);
        if (const DeliveryItem* item = inner_->queue.get(id)) {
            switch (item->status) {
                case DeliveryStatus::Delivered:
                    // When whole sends are counted, an object becomes delivered without the
                    // device's acknowledgement, so it may still be fetched again. Otherwise a
                    // delivered object is reported as unknown, like a cancelled one.
                    if (counts_whole_sends()) break;
                    return std::unexpected(DeliveryError::unknown_object());
                case DeliveryStatus::Cancelled:
                case DeliveryStatus::Expired:
                    return std::unexpected(DeliveryError::unknown_object());
                case DeliveryStatus::Ready:
                    if (auto t = inner_->queue.transition(id, DeliveryStatus::Transferring); !t) {
                        return std::unexpected(t.error());
                    }
                    moved = true;
                    break;
                // An object already transferring lands here, so a device can fetch it in several
                // ranges without a further change of state.
                default:
                    break;
            }
        }
    }
    // The queue lock has been released by now, so a slow open does not hold up other downloads or
    // status queries.
    auto stream = inner_->reader->open_range(DeliveryId(std::string(id)), plan->start, plan->end);
    if (!stream) {
        // Makes the object available again after a failed open. A call that found it already
        // transferring leaves the status as it was.
        if (moved) {
            std::lock_guard lock(inner_->queue_mutex);
            (void)inner_->queue.transition(id, DeliveryStatus::Ready);
        }
        return std::unexpected(stream.error());
    }
    return OpenedRange{std::move(*stream), *plan};
}

std::expected<void, DeliveryError> TransferSession::finish(std::string_view id, DeliveryStatus target) const {
    std::lock_guard lock(inner_->queue_mutex);
    const DeliveryItem* item = inner_->queue.get(id);
    if (item == nullptr) return std::unexpected(DeliveryError::unknown_object());
    // An object that has already ended counts as success, so a repeated ack does no harm. The
    // first outcome stays: cancelling a delivered object returns success and leaves it delivered.
    if (item->status == DeliveryStatus::Delivered || item->status == DeliveryStatus::Cancelled ||
        item->status == DeliveryStatus::Expired) {
        return {};
    }
    // The device asks for what its object cannot do, such as acknowledging
    // an object it never downloaded: its mistake, not the server's.
    if (!transition_allowed(item->status, target)) {
        return std::unexpected(DeliveryError::state_conflict(std::string(message_name(item->status)),
                                                             std::string(message_name(target))));
    }
    if (auto t = inner_->queue.transition(id, target); !t) return std::unexpected(t.error());
    return {};
}

std::expected<void, DeliveryError> TransferSession::ack(std::string_view id) const {
    return finish(id, DeliveryStatus::Delivered);
}

std::expected<void, DeliveryError> TransferSession::cancel(std::string_view id) const {
    return finish(id, DeliveryStatus::Cancelled);
}

// Nothing here clears the flag again, so the choice holds for the rest of the session.
void TransferSession::count_whole_sends() const { inner_->counts_whole_sends = true; }

bool TransferSession::counts_whole_sends() const { return inner_->counts_whole_sends.load(); }

void TransferSession::sent_whole(std::string_view id) const {
    if (!counts_whole_sends()) return;
    std::lock_guard lock(inner_->queue_mutex);
    // Searches the items directly because count_sent has to change the one it finds. An unknown id
    // is ignored.
    const auto it = std::ranges::find_if(inner_->queue.items, [&](const DeliveryItem& i) { return i.id.str() == id; });
    if (it != inner_->queue.items.end()) count_sent(*it);
}

// For sends that carry the whole share at once. Ready and transferring items become delivered,
// while cancelled and expired ones keep their status.
void TransferSession::sent_all_whole() const {
    if (!counts_whole_sends()) return;
    std::lock_guard lock(inner_->queue_mutex);
    for (auto& item : inner_->queue.items) count_sent(item);
}

SessionView TransferSession::view(const Clock& clock) const {
    // Pairing lock first, then queue lock, as in snapshot. Taking them the other way round
    // elsewhere could deadlock. Holding both keeps the counts and the status in step.
    std::lock_guard pairing_lock(inner_->pairing_mutex);
    std::lock_guard queue_lock(inner_->queue_mutex);
    const auto& pairing = inner_->pairing;
    SessionView v;
    v.fingerprint = pairing.fingerprint();
    for (const auto& item : inner_->queue.items) {
        ++v.total;
        v.total_bytes = saturating_sum(v.total_bytes, item.size);
        if (item.status == DeliveryStatus::Delivered) {
            ++v.delivered;
            v.delivered_bytes = saturating_sum(v.delivered_bytes, item.size);
        }
    }
    const std::int64_t now = unix_now(clock);
    v.status = status_of(pairing, inner_->queue, now);
    v.device = pairing.device();
    // The test comes before the subtraction because a negative difference would turn into a huge
    // unsigned number. With expires_at = 100 and now = 130 the result is 0.
    v.remaining_seconds = pairing.expires_at() > now ? static_cast<std::uint64_t>(pairing.expires_at() - now) : 0;
    return v;
}

TransferMetrics TransferSession::metrics() const {
    std::lock_guard lock(inner_->queue_mutex);
    return inner_->queue.metrics();
}

std::uint64_t TransferSession::elapsed(const Clock& clock) const {
    const std::int64_t created = created_at();
    const std::int64_t now = unix_now(clock);
    // A clock set back to before the session's creation gives zero rather than a wrapped value.
    return now > created ? static_cast<std::uint64_t>(now - created) : 0;
}

DeliveryQueueSnapshot TransferSession::snapshot(const Clock& clock) const {
    std::lock_guard pairing_lock(inner_->pairing_mutex);
    std::lock_guard queue_lock(inner_->queue_mutex);
    const auto& pairing = inner_->pairing;
    DeliveryQueueSnapshot s;
    // The creation time is added so that the key depends on when the session began as well as on
    // its fingerprint.
    s.session_key = pairing.fingerprint() + "-" + std::to_string(pairing.created_at());
    s.fingerprint = pairing.fingerprint();
    // A full copy, so the caller can read or store the snapshot after both locks are gone.
    s.queue = inner_->queue;
    s.created_at = pairing.created_at();
    s.ttl_seconds = whole_seconds(inner_->limits.ttl);
    s.status = status_of(pairing, inner_->queue, unix_now(clock));
    return s;
}

// Returned by reference without a lock, which works because start sets these once. The references
// are valid only while the shared session state lives.
const std::shared_ptr<const Manifest>& TransferSession::manifest() const { return inner_->manifest; }
const std::shared_ptr<EntryReader>& TransferSession::reader() const { return inner_->reader; }
const TransferLimits& TransferSession::limits() const { return inner_->limits; }

}  // namespace kavelon_delivery
