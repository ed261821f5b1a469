/*
 * Checks the channel's order, disconnection, time-outs, capacity and withdrawal from both ends.
 * Tests of blocking run a producer thread and use short sleeps to let it reach its wait, then free
 * it by receiving, withdrawing or dropping the receiver. Joining the producer before the final
 * checks makes its results complete.
 */
#include "kavelon_base/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kavelon_base::RecvError;
using namespace std::chrono_literals;

TEST(Channel, KeepsOrderAndDisconnectsOnlyAfterEverySenderAndItemIsGone) {
    auto [tx, rx] = kavelon_base::unbounded_channel<int>();
    {
        // Moving tx away leaves first and second as the only live senders, so the end of this
        // block drops the last one.
        auto first = std::move(tx);
        auto second = first;
        ASSERT_TRUE(first.send(1).has_value());
        ASSERT_TRUE(second.send(2).has_value());
        EXPECT_EQ(*rx.try_recv(), 1);
        { auto gone = std::move(first); }
        EXPECT_EQ(*rx.try_recv(), 2);
        // One copy is still alive.
        EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
        // Still queued when the last sender goes: it must be delivered before Disconnected is
        // reported.
        ASSERT_TRUE(second.send(3).has_value());
    }
    EXPECT_EQ(*rx.try_recv(), 3);
    EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(Channel, SendGivesTheItemBackWhenTheReceiverIsGoneOrTheSenderWasMovedFrom) {
    auto [tx, rx] = kavelon_base::unbounded_channel<std::unique_ptr<std::string>>();
    auto moved = std::move(tx);
    // The item is move-only, so the failed send has to hand back the very object in its error.
    auto back = tx.send(std::make_unique<std::string>("moved-from"));
    ASSERT_FALSE(back.has_value());
    EXPECT_EQ(*back.error(), "moved-from");

    ASSERT_TRUE(moved.send(std::make_unique<std::string>("queued")).has_value());
    { auto gone = std::move(rx); }
    auto late = moved.send(std::make_unique<std::string>("late"));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(*late.error(), "late");
    // The moved-from receiver reports Disconnected although "queued" was never received.
    EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(Channel, RecvForTimesOutEmptyAndWakesForAnItem) {
    auto [tx, rx] = kavelon_base::unbounded_channel<int>();
    EXPECT_EQ(rx.recv_for(1ms).error(), RecvError::Empty);

    // The sender moves into the thread, and the wait below is far longer than the producer's
    // sleep, so the item should be what ends it.
    std::thread producer([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(10ms);
        (void)tx.send(7);
    });
    auto got = rx.recv_for(10s);
    producer.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 7);
}

TEST(Channel, RecvForReturnsWhenTheLastSenderLeaves) {
    auto [tx, rx] = kavelon_base::unbounded_channel<int>();
    std::thread producer([tx = std::move(tx)]() mutable {
        // Two senders live in the thread, and the receiver may wake with Disconnected only once
        // both are gone.
        auto copy = tx;
        std::this_thread::sleep_for(10ms);
    });
    const auto start = std::chrono::steady_clock::now();
    auto got = rx.recv_for(30s);
    producer.join();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), RecvError::Disconnected);
    // The bound lies between the 10 ms sleep and the 30 s limit, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "must not wait out the timeout";
}

class BoundedChannel : public testing::TestWithParam<std::size_t> {};

// The sender fills the queue, then waits for room; capacity 0 acts as 1.
TEST_P(BoundedChannel, SenderWaitsWhileFull) {
    // Capacity 0 still lets one send through without waiting.
    const std::size_t effective = GetParam() == 0 ? 1 : GetParam();
    auto [tx, rx] = kavelon_base::bounded_channel<int>(GetParam());
    std::atomic<std::size_t> sent{0};
    std::thread producer([&, tx = tx]() mutable {
        // Sends one item more than fits: with capacity 2 it sends 0, 1 and 2, and the last must
        // block.
        for (std::size_t i = 0; i <= effective; ++i) {
            (void)tx.send(static_cast<int>(i));
            sent.fetch_add(1);
        }
    });
    while (sent.load() < effective) std::this_thread::yield();
    // Gives a send that wrongly does not wait the time to raise the counter.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sent.load(), effective) << "the send past the capacity must wait for room";
    // Taking one item frees the room the producer waits for; without it the join would hang.
    EXPECT_EQ(*rx.try_recv(), 0);
    producer.join();
    EXPECT_EQ(sent.load(), effective + 1);
    for (std::size_t i = 1; i <= effective; ++i) EXPECT_EQ(*rx.recv_for(1s), static_cast<int>(i));
}

INSTANTIATE_TEST_SUITE_P(Capacities, BoundedChannel, testing::Values(std::size_t{0}, std::size_t{2}));

TEST(Channel, BlockedBoundedSenderGetsItsItemBackWhenTheReceiverGoes) {
    auto [tx, rx] = kavelon_base::bounded_channel<int>(1);
    ASSERT_TRUE(tx.send(1).has_value());
    // -1 means no result yet, 0 that the item was accepted, and another value is the item handed
    // back.
    std::atomic<int> returned{-1};
    std::thread producer([&, tx = tx]() mutable {
        auto result = tx.send(2);
        returned = result.has_value() ? 0 : result.error();
    });
    // Lets the producer block on the full queue before the receiver is dropped.
    std::this_thread::sleep_for(30ms);
    { auto gone = std::move(rx); }
    producer.join();
    EXPECT_EQ(returned.load(), 2);
}

// Withdrawn items leave the queue; the rest keep their order, and a sender
// waiting on the full queue gets the freed room.
TEST(Channel, WithdrawnItemsLeaveAndFreeTheirRoom) {
    auto [tx, rx] = kavelon_base::bounded_channel<int>(4);
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(tx.send(i).has_value());
    std::atomic<bool> sent{false};
    std::thread producer([&, tx = tx]() mutable {
        (void)tx.send(5);
        sent = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(sent.load());
    // Removing 2 and 4 leaves 1 and 3, so the waiting 5 can enter behind them. The withdrawn items
    // come back in queue order.
    EXPECT_EQ(tx.withdraw_if([](int v) { return v % 2 == 0; }), (std::vector<int>{2, 4}));
    producer.join();
    EXPECT_TRUE(sent.load());
    EXPECT_TRUE(tx.withdraw_if([](int) { return false; }).empty());
    for (int want : {1, 3, 5}) EXPECT_EQ(*rx.try_recv(), want);
    EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
    // A sender with no channel behind it withdraws nothing, even when the predicate accepts
    // everything.
    EXPECT_TRUE(kavelon_base::Sender<int>(nullptr).withdraw_if([](int) { return true; }).empty());
}

}  // namespace
