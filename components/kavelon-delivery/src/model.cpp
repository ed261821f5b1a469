/*
 * Keeps the rules for the life of a delivery item: which status may follow which, how attempts are
 * counted, and how a queue is summed up. Every status change made here goes through the table of
 * allowed moves before the item is touched. Names come from tables indexed by the enum's value, so
 * the order of the enumerators and of the tables must stay the same.
 */
#include "kavelon_delivery/model.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "names.hpp"

namespace kavelon_delivery {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Stops at the maximum instead of wrapping. The test subtracts, because a + b could already have
// overflowed.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

// Capitalised names for messages, apart from the stored names.
constexpr std::array<std::string_view, 8> kStatusMessages = {
    "Pending", "Preparing", "Ready", "Transferring", "Delivered", "Failed", "Cancelled", "Expired"};

// Bit per allowed target, indexed by the current status.
constexpr std::uint8_t bit(DeliveryStatus s) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s)); }
using S = DeliveryStatus;
// The rows follow the order of kStatusMessages. Failed is not an end: it can go back to Ready for
// another try. Rows of 0 are final, and no row contains its own status, so setting the same status
// again is refused.
constexpr std::array<std::uint8_t, 8> kAllowed = {
    static_cast<std::uint8_t>(bit(S::Preparing) | bit(S::Ready) | bit(S::Failed) | bit(S::Cancelled)),
    static_cast<std::uint8_t>(bit(S::Ready) | bit(S::Failed) | bit(S::Cancelled)),
    static_cast<std::uint8_t>(bit(S::Transferring) | bit(S::Failed) | bit(S::Cancelled) | bit(S::Expired)),
    static_cast<std::uint8_t>(bit(S::Ready) | bit(S::Delivered) | bit(S::Failed) | bit(S::Cancelled)),
    0,
    static_cast<std::uint8_t>(bit(S::Ready) | bit(S::Expired)),
    0,
    0,
};

}  // namespace

std::string_view stored_name(DeliverySource v) { return names::kSources[static_cast<std::size_t>(v)]; }
std::string_view stored_name(DeliveryVariant v) { return names::kVariants[static_cast<std::size_t>(v)]; }
std::string_view stored_name(DeliveryTransport v) { return names::kTransports[static_cast<std::size_t>(v)]; }
std::string_view stored_name(DeliveryStatus v) { return names::kStatuses[static_cast<std::size_t>(v)]; }
std::string_view stored_name(SessionStatusView v) { return names::kSessionStatuses[static_cast<std::size_t>(v)]; }
std::string_view message_name(DeliveryStatus v) { return kStatusMessages[static_cast<std::size_t>(v)]; }

// Empty if the text is not one of the stored session names.
std::optional<SessionStatusView> parse_session_status(std::string_view stored) {
    return names::find<SessionStatusView>(names::kSessionStatuses, stored);
}

// Has to match the rows of 0 in kAllowed; Failed is left out because it can still move on.
bool is_terminal(DeliveryStatus s) {
    return s == DeliveryStatus::Delivered || s == DeliveryStatus::Cancelled || s == DeliveryStatus::Expired;
}

bool transition_allowed(DeliveryStatus from, DeliveryStatus to) {
    return (kAllowed[static_cast<std::size_t>(from)] & bit(to)) != 0;
}

// A linear search that returns the first match. The pointer leads into items and is good only
// until that container changes in a way that moves its elements.
const DeliveryItem* DeliveryQueue::get(std::string_view id) const {
    for (const auto& item : items) {
        if (item.id.str() == id) return &item;
    }
    return nullptr;
}

std::expected<DeliveryItem*, DeliveryError> DeliveryQueue::transition(std::string_view id, DeliveryStatus target) {
    // The cast only undoes the const added by get; this method is not const, so the item may be
    // changed.
    DeliveryItem* item = const_cast<DeliveryItem*>(get(id));
    if (item == nullptr) return std::unexpected(DeliveryError::unknown_object());
    return transition(*item, target);
}

std::expected<DeliveryItem*, DeliveryError> DeliveryQueue::transition(DeliveryItem& item, DeliveryStatus target) {
    if (!transition_allowed(item.status, target)) {
        // The item is left as it was when a move is refused.
        return std::unexpected(DeliveryError::server(fmt::format(
            "illegal delivery transition {} \u2192 {}", message_name(item.status), message_name(target))));
    }
    // An attempt is counted when a transfer starts. Ready, Transferring, Ready, Transferring makes
    // two; the counter stays at its maximum once there.
    if (item.status == DeliveryStatus::Ready && target == DeliveryStatus::Transferring &&
        item.attempts != std::numeric_limits<std::uint32_t>::max()) {
        ++item.attempts;
    }
    item.status = target;
    return &item;
}

TransferMetrics DeliveryQueue::metrics() const {
    TransferMetrics m;
    for (const auto& item : items) {
        m.total = add_sat(m.total, 1);
        switch (item.status) {
        case DeliveryStatus::Delivered:
            m.delivered = add_sat(m.delivered, 1);
            m.delivered_bytes = add_sat(m.delivered_bytes, item.size);
            break;
        case DeliveryStatus::Failed: m.failed = add_sat(m.failed, 1); break;
        case DeliveryStatus::Cancelled: m.cancelled = add_sat(m.cancelled, 1); break;
        case DeliveryStatus::Expired: m.expired = add_sat(m.expired, 1); break;
        // Everything not yet settled counts as pending: Pending, Preparing, Ready and
        // Transferring.
        default: m.pending = add_sat(m.pending, 1); break;
        }
        // Sums the sizes of items in every status, while delivered_bytes covers the delivered ones
        // alone.
        m.total_bytes = add_sat(m.total_bytes, item.size);
        m.attempts = add_sat(m.attempts, item.attempts);
    }
    return m;
}

std::string TransferMetrics::summary_line(std::chrono::nanoseconds elapsed) const {
    const double seconds = static_cast<double>(elapsed.count()) / 1e9;
    const double mib = static_cast<double>(delivered_bytes) / 1048576.0;
    // 10485760 bytes in two seconds are 10.0 MiB at 5.0 MiB/s. With no time elapsed the rate is
    // "n/a", which avoids a division by zero.
    const std::string rate = seconds > 0 ? fmt::format("{:.1f} MiB/s", mib / seconds) : std::string("n/a");
    return fmt::format(
        "delivered {}/{} files ({:.1f} MiB), attempts {}, {} failed, {} cancelled, {} expired, {} pending, {}",
        delivered, total, mib, attempts, failed, cancelled, expired, pending, rate);
}

}  // namespace kavelon_delivery
