/*
 * Checks the result channel and the repaint gate that wakes the UI for it. The channel tests cover
 * order, the difference between empty and disconnected, and how sends end when the queue is full
 * or the receiver is gone. The gate tests pair each successful send with a request and reset the
 * gate before draining, which is the order both sides must keep.
 */
#include "kavelon_ui/headless.hpp"
#include "kavelon_ui/repaint_gate.hpp"
#include "kavelon_ui/result_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kavelon_ui::RecvError;

TEST(ResultChannel, UnboundedKeepsOrderAndReportsEmptyThenDisconnected) {
    auto [tx, rx] = kavelon_ui::unbounded_channel<int>();
    {
        auto sender = std::move(tx);
        kavelon_ui::ResultSender<int>& as_interface = sender;
        EXPECT_TRUE(as_interface.send(1));
        EXPECT_TRUE(sender.send(2));
        EXPECT_EQ(*rx.try_recv(), 1);
        EXPECT_EQ(*rx.try_recv(), 2);
        EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
        EXPECT_TRUE(sender.send(3));
    }
    // Queued messages outlive the senders.
    EXPECT_EQ(*rx.try_recv(), 3);
    EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(ResultChannel, SendAfterReceiverDroppedReturnsFalse) {
    auto [tx, rx] = kavelon_ui::unbounded_channel<std::string>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send("late"));
    auto copy = tx;
    EXPECT_FALSE(copy.send("late too"));
}

TEST(ResultChannel, BoundedSenderWaitsWhileFull) {
    auto [tx, rx] = kavelon_ui::bounded_channel<int>(2);
    std::atomic<int> sent{0};
    // The lambda holds its own copy of the sender.
    std::thread producer([&, tx = tx]() mutable {
        for (int i = 0; i < 3; ++i) {
            tx.send(i);
            sent.fetch_add(1);
        }
    });
    while (sent.load() < 2) std::this_thread::yield();
    // Gives a third send that failed to wait the time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sent.load(), 2) << "third send must wait for room";
    // Taking 0 frees one of the two places, which lets the blocked send finish and the join
    // return.
    EXPECT_EQ(*rx.try_recv(), 0);
    producer.join();
    EXPECT_EQ(sent.load(), 3);
    EXPECT_EQ(*rx.try_recv(), 1);
    EXPECT_EQ(*rx.try_recv(), 2);
}

TEST(ResultChannel, BlockedBoundedSenderIsReleasedWhenReceiverGoes) {
    auto [tx, rx] = kavelon_ui::bounded_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    // -1 means that the send has not returned; 0 and 1 are its two answers.
    std::atomic<int> result{-1};
    std::thread producer([&, tx = tx]() mutable { result = tx.send(2) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    { auto gone = std::move(rx); }
    producer.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(RepaintGate, OneRepaintPerDrain) {
    auto recorder = std::make_shared<kavelon_ui::RecordingRepainter>();
    auto gate = kavelon_ui::make_repaint_gate(recorder);
    auto [tx, rx] = kavelon_ui::unbounded_channel<int>();
    auto send = [&, &tx = tx](int v) {
        if (tx.send(v)) gate->request();
    };
    send(1);
    send(2);
    // The second request finds the gate already pending and adds no repaint.
    EXPECT_EQ(recorder->repaints(), 1);

    // Reset comes before the drain: a message sent after the last try_recv then finds the gate
    // open and asks for a new repaint. The other way round, it could sit in the queue with no
    // wake-up.
    gate->reset();
    while (rx.try_recv()) {
    }
    send(3);
    EXPECT_EQ(recorder->repaints(), 2);
    EXPECT_TRUE(gate->pending());
}

TEST(RepaintGate, ConcurrentSendersNeverLoseAWakeUp) {
    auto recorder = std::make_shared<kavelon_ui::RecordingRepainter>();
    auto gate = kavelon_ui::make_repaint_gate(recorder);
    auto [tx, rx] = kavelon_ui::unbounded_channel<int>();
    constexpr int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([&, tx = tx]() mutable {
            for (int i = 0; i < kPerThread; ++i) {
                if (tx.send(i)) gate->request();
            }
        });
    }
    int received = 0;
    int seen_repaints = 0;
    // A lost wake-up shows as a hang here, since the loop drains after a new repaint and at no
    // other time.
    while (received < 3 * kPerThread) {
        // The UI drains only when woken, the way a frame would.
        if (recorder->repaints() == seen_repaints) {
            std::this_thread::yield();
            continue;
        }
        seen_repaints = recorder->repaints();
        gate->reset();
        while (rx.try_recv()) ++received;
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(received, 3 * kPerThread);
}

}  // namespace
