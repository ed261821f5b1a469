#pragma once
// The server's open connections and who may open another. Each client
// address has a cap well below the total, so no one host on the network
// can crowd out the phone; at a cap, the connection that has waited longest
// for a request head makes room, since it costs its client least.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace kavelon_delivery::server {

class Connection;

// Not locked: the server holds its own lock around every call.
class ConnectionTable {
public:
    ConnectionTable(std::size_t total, std::size_t per_address) : total_(total), per_address_(per_address) {}

    struct Room {
        bool granted = false;
        // To be closed for the newcomer; it no longer counts.
        std::weak_ptr<Connection> evicted;
    };
    Room make_room(const boost::asio::ip::address& from);

    void add(const void* key, std::weak_ptr<Connection> connection, const boost::asio::ip::address& from);
    void remove(const void* key);
    // A connection starts or stops waiting for a request head.
    void waiting(const void* key, bool waiting);
    // A closed connection no longer counts, though it is not gone yet.
    void closed(const void* key);

    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] std::vector<std::shared_ptr<Connection>> open() const;

private:
    struct Entry {
        std::weak_ptr<Connection> connection;
        boost::asio::ip::address from;
        std::uint64_t waiting_since = 0;  // 0 while it answers
        bool counted = true;
    };

    std::size_t total_;
    std::size_t per_address_;
    std::uint64_t ticket_ = 0;
    std::unordered_map<const void*, Entry> entries_;
};

}  // namespace kavelon_delivery::server
