// The receiving side's spool over a fake peer: what goes in comes back in
// order, and the pump never waits for the reader's disk work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <kavelon_base/temp_dir.hpp>

#include "fake_peer.hpp"
#include "p2p/driver_spool.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using Spool = InternetDriver::Spool;

Incoming message(std::size_t size, std::uint8_t fill) { return {Incoming::Kind::Message, std::vector<std::uint8_t>(size, fill), {}}; }

bool plain_read(int fd, std::uint8_t* p, std::size_t n, off_t at) {
    return ::pread(fd, p, n, at) == static_cast<ssize_t>(n);
}

// Until the fake peer's queue is empty, that is until the pump took all.
bool drained(const testing::FakePeer& peer) {
    for (const auto limit = std::chrono::steady_clock::now() + 60s; peer.queue.budget_used() > 0;) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(DriverSpool, RecordsComeBackInOrderAcrossCatchUps) {
    testing::FakePeer peer;
    kavelon_base::TempDir folder{"kavelon-spool-"};
    auto spool = Spool::create(folder.path(), peer);
    ASSERT_TRUE(spool);
    const auto take = [&] { return (*spool)->take(60s); };

    ASSERT_TRUE(peer.queue.queue(message(3000, 0x11)));
    ASSERT_TRUE(peer.queue.queue(message(5, 0x22)));
    EXPECT_EQ(take(), message(3000, 0x11));
    ASSERT_TRUE(peer.queue.queue(message(100, 0x33)));  // while the reader lags
    EXPECT_EQ(take(), message(5, 0x22));
    EXPECT_EQ(take(), message(100, 0x33));
    EXPECT_EQ((*spool)->pending(), 0u);
    // Caught up: what comes now lands over the start of what was read.
    ASSERT_TRUE(peer.queue.queue(message(10, 0x44)));
    ASSERT_TRUE(peer.queue.queue({Incoming::Kind::Failed, {}, "the peer connection failed"}));
    ASSERT_TRUE(peer.queue.queue({Incoming::Kind::Closed, {}, {}}));
    EXPECT_EQ(take(), message(10, 0x44));
    EXPECT_EQ(take(), (Incoming{Incoming::Kind::Failed, {}, "the peer connection failed"}));
    EXPECT_EQ(take(), (Incoming{Incoming::Kind::Closed, {}, {}}));
    const auto quiet = (*spool)->take(0ms);
    ASSERT_FALSE(quiet);
    EXPECT_EQ(quiet.error().display_text(), "the direct channel did not open in time");
}

// The peer's queue holds only its byte budget: a pump that waited for a
// reader held in its disk work (a slow disk, a file under writeback) would
// let a sender that keeps sending overflow it.
TEST(DriverSpool, ThePumpKeepsTakingMessagesWhileTheReaderIsHeld) {
    testing::FakePeer peer;
    kavelon_base::TempDir folder{"kavelon-spool-"};
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, released = false;
    auto spool = Spool::create(folder.path(), peer, [&](int fd, std::uint8_t* p, std::size_t n, off_t at) {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return plain_read(fd, p, n, at);
    });
    ASSERT_TRUE(spool);
    ASSERT_TRUE(peer.queue.queue(message(1000, 0xee)));
    std::optional<std::expected<Incoming, DriverError>> first;
    std::thread reader([&] { first = (*spool)->take(60s); });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 60s, [&] { return inside; })) << "the reader never reached the file";
    }
    // Twice the budget, a message at a time, each taken off while the reader waits.
    constexpr std::size_t kMessages = 2 * MAX_BUFFERED_BYTES / (1 << 20);
    bool all_taken = true;
    for (std::size_t i = 0; i < kMessages && all_taken; ++i) {
        ASSERT_TRUE(peer.queue.queue(message(1 << 20, static_cast<std::uint8_t>(i))));
        all_taken = drained(peer);
        EXPECT_TRUE(all_taken) << "message " << i << " stayed in the peer's queue";
    }
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    reader.join();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, message(1000, 0xee));
    if (!all_taken) return;
    for (std::size_t i = 0; i < kMessages; ++i) EXPECT_EQ((*spool)->take(60s), message(1 << 20, static_cast<std::uint8_t>(i)));
    EXPECT_EQ((*spool)->pending(), 0u);
}

}  // namespace
}  // namespace kavelon_delivery
