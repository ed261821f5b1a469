// Who may open another connection to the LAN server, and who makes room.

#include "server/connection_table.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kavelon_delivery::server {
namespace {

const auto kPhone = boost::asio::ip::make_address("192.168.1.20");
const auto kOther = boost::asio::ip::make_address("192.168.1.66");

// A total of 6, 3 per address. Connections stand for themselves by their
// slot; the table never looks through a pointer.
struct Table {
    ConnectionTable table{6, 3};
    std::array<int, 16> slots{};
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::array<std::shared_ptr<Connection>, 16> held;

    const void* key(int i) const { return &slots[static_cast<std::size_t>(i)]; }
    // Opens connection i from `from`, waiting for its head.
    void open(int i, const boost::asio::ip::address& from) {
        auto& h = held[static_cast<std::size_t>(i)];
        h = std::shared_ptr<Connection>(owner, reinterpret_cast<Connection*>(&slots[static_cast<std::size_t>(i)]));
        table.add(key(i), h, from);
        table.waiting(key(i), true);
    }
    void busy(int i) { table.waiting(key(i), false); }
    // -1: refused; -2: granted without closing anyone; else who is closed.
    int room(const boost::asio::ip::address& from) {
        const auto r = table.make_room(from);
        if (!r.granted) return -1;
        const auto evicted = r.evicted.lock();
        if (!evicted) return -2;
        return static_cast<int>(reinterpret_cast<const int*>(evicted.get()) - slots.data());
    }
};

TEST(ConnectionTable, OneAddressAtItsCapMakesRoomFromItsOwnLongestWaiting) {
    Table t;
    for (int i = 0; i < 3; ++i) t.open(i, kOther);
    t.busy(0);
    EXPECT_EQ(t.room(kOther), 1);
    t.open(3, kOther);
    EXPECT_EQ(t.room(kOther), 2);
    t.open(4, kOther);
    // The phone is below its own cap and the total is not reached.
    EXPECT_EQ(t.room(kPhone), -2);
}

TEST(ConnectionTable, RefusedWhenNobodyAtTheCapWaitsForAHead) {
    Table t;
    for (int i = 0; i < 3; ++i) {
        t.open(i, kOther);
        t.busy(i);
    }
    EXPECT_EQ(t.room(kOther), -1);
    EXPECT_EQ(t.room(kPhone), -2);
    t.table.closed(t.key(0));
    EXPECT_EQ(t.room(kOther), -2);
}

TEST(ConnectionTable, AtTheTotalTheLongestWaitingOfAnyAddressMakesRoom) {
    Table t;
    for (int i = 0; i < 6; ++i) t.open(i, boost::asio::ip::make_address_v4(0x7F000001u + static_cast<unsigned>(i)));
    t.busy(0);
    t.busy(1);
    t.table.waiting(t.key(1), true);  // kept alive: waits again, from now
    EXPECT_EQ(t.room(kPhone), 2);
    t.open(6, kPhone);
    EXPECT_EQ(t.room(kPhone), 3);
    t.open(7, kPhone);
    for (int i : {1, 4, 5, 6, 7}) t.busy(i);
    EXPECT_EQ(t.room(kPhone), -1);
    t.table.remove(t.key(7));
    EXPECT_EQ(t.room(kPhone), -2);
    EXPECT_FALSE(t.table.empty());
}

}  // namespace
}  // namespace kavelon_delivery::server
