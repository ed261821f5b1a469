/*
 * Checks a bounded block channel between two threads: its capacity of eight, the order of blocks,
 * and what each end sees once the other is gone.
 */
#include "kavelon_delivery/block_channel.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kavelon_delivery {
namespace {

ByteItem block(std::uint8_t v) { return ByteBlock{v}; }

TEST(BlockChannel, HoldsEightAndDrainsInOrderAfterTheSenderLeft) {
    auto [sender, receiver] = block_channel();
    for (std::uint8_t i = 0; i < 8; ++i) ASSERT_TRUE(sender.send(block(i)));
    EXPECT_EQ(receiver.queued(), 8u);
    // A ninth send waits until a block is taken.
    auto ninth = std::async(std::launch::async, [&sender] { return sender.send(block(8)); });
    // Still waiting after 50 ms shows the full channel blocks the sender instead of refusing or
    // dropping the block.
    EXPECT_EQ(ninth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    for (std::uint8_t i = 0; i < 9; ++i) {
        auto item = receiver.receive();
        ASSERT_TRUE(item && *item);
        EXPECT_EQ((**item)[0], i);
        // Taking block 0 made room, so the ninth send can now finish.
        if (i == 0) {
            EXPECT_TRUE(ninth.get());
        }
    }
    { auto gone = std::move(sender); }
    EXPECT_FALSE(receiver.receive().has_value());
}

TEST(BlockChannel, AWaitingSenderLearnsTheReceiverLeft) {
    auto [sender, receiver] = block_channel();
    for (std::uint8_t i = 0; i < 8; ++i) ASSERT_TRUE(sender.send(block(i)));
    auto blocked = std::async(std::launch::async, [&sender] { return sender.send(block(9)); });
    // Gives the other thread time to block in send before the receiver goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(blocked.get());
    EXPECT_FALSE(sender.send(block(1)));
}

TEST(BlockChannel, ManyBlocksAcrossThreadsArriveWhole) {
    auto [sender, receiver] = block_channel();
    constexpr int kBlocks = 100000;
    std::thread producer([s = std::move(sender)]() mutable {
        // The value wraps at 256, and the receiving side casts its count the same way, so a lost,
        // repeated or reordered neighbour shows up.
        for (int i = 0; i < kBlocks; ++i) ASSERT_TRUE(s.send(block(static_cast<std::uint8_t>(i))));
    });
    int n = 0;
    // Ends when the producer's lambda, which owns the sender, is destroyed and the queue is
    // drained.
    while (auto item = receiver.receive()) {
        ASSERT_TRUE(*item);
        ASSERT_EQ((**item)[0], static_cast<std::uint8_t>(n));
        ++n;
    }
    producer.join();
    EXPECT_EQ(n, kBlocks);
}

}  // namespace
}  // namespace kavelon_delivery
