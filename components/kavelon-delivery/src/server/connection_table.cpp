/*
 * Counts connections and picks the one that gives way to a newcomer, using tickets in place of
 * clock times to order the waiting ones.
 */
#include "server/connection_table.hpp"

namespace kavelon_delivery::server {
namespace {

// Whether `a` has waited for its head longer than `b`, if `b` waits at all.
bool waited_longer(const auto* a, const auto* b) { return b == nullptr || a->waiting_since < b->waiting_since; }

}  // namespace

ConnectionTable::Room ConnectionTable::make_room(const boost::asio::ip::address& from) {
    std::size_t total = 0;
    std::size_t same = 0;
    Entry* oldest = nullptr;
    Entry* oldest_same = nullptr;
    for (auto& [_, e] : entries_) {
        if (!e.counted) continue;
        ++total;
        const bool ours = e.from == from;
        same += ours ? 1 : 0;
        if (e.waiting_since == 0) continue;
        if (waited_longer(&e, oldest)) oldest = &e;
        if (ours && waited_longer(&e, oldest_same)) oldest_same = &e;
    }
    Entry* victim = nullptr;
    // The address cap is tested first and looks only at that address: with a cap of 2 and both its
    // connections answering, a third is refused even if others wait.
    if (same >= per_address_) {
        victim = oldest_same;
    } else if (total >= total_) {
        victim = oldest;
    } else {
        return {true, {}};
    }
    if (victim == nullptr) return {};
    // Stops counting at once, so a newcomer arriving before it has closed does not pick it again.
    victim->counted = false;
    return {true, victim->connection};
}

void ConnectionTable::add(const void* key, std::weak_ptr<Connection> connection, const boost::asio::ip::address& from) {
    entries_.insert_or_assign(key, Entry{std::move(connection), from, 0, true});
}

void ConnectionTable::remove(const void* key) { entries_.erase(key); }

void ConnectionTable::waiting(const void* key, bool waiting) {
    const auto it = entries_.find(key);
    // Tickets start at 1, which leaves 0 to mean not waiting.
    if (it != entries_.end()) it->second.waiting_since = waiting ? ++ticket_ : 0;
}

void ConnectionTable::closed(const void* key) {
    const auto it = entries_.find(key);
    if (it != entries_.end()) it->second.counted = false;
}

std::vector<std::shared_ptr<Connection>> ConnectionTable::open() const {
    std::vector<std::shared_ptr<Connection>> out;
    for (const auto& [_, e] : entries_) {
        // Includes closed connections that something still holds; one already being destroyed
        // fails to lock and is skipped.
        if (auto c = e.connection.lock()) out.push_back(std::move(c));
    }
    return out;
}

}  // namespace kavelon_delivery::server
