// The runtime's threads: only as many blocking threads as jobs need them.

#include "kavelon_delivery/runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>

#include "lan_support.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Linux lists one entry per live thread of the process here. The count includes threads the test
// did not start, so tests compare it with a value taken beforehand.
std::size_t threads_now() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(Runtime, AnIdleRuntimeHoldsOnlyItsIoThreads) {
    const std::size_t before = threads_now();
    Runtime runtime(Runtime::Options{2, 64, "kavelon-test"});
    EXPECT_EQ(threads_now(), before + 2);
    std::latch done(1);
    runtime.spawn_blocking([&] { done.count_down(); });
    done.wait();
    // At most one blocking thread on top of the two I/O threads.
    EXPECT_LE(threads_now(), before + 3);
}

TEST(Runtime, JobsThatWaitForEachOtherEachGetAThreadAndIdleOnesEnd) {
    const std::size_t before = threads_now();
    Runtime::Options options{1, 64, "kavelon-test"};
    // Shortened so that idle threads end well within the five-second waits below.
    options.idle_thread_end = 200ms;
    Runtime runtime(options);
    constexpr int kJobs = 12;
    std::latch all_running(kJobs);
    std::latch finished(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        runtime.spawn_blocking([&] {
            // No job gets past this point until all 12 are running at once. A pool that queued
            // even one of them behind the others would hang here; the limit of 64 leaves enough
            // room.
            all_running.arrive_and_wait();
            finished.count_down();
        });
    }
    finished.wait();
    // A job counts down before it has fully returned, so the runtime's own counter can lag behind
    // the latch and has to be polled.
    EXPECT_TRUE(eventually([&] { return runtime.blocking_jobs() == 0; }, 5s));
    EXPECT_TRUE(eventually([&] { return threads_now() == before + 1; }, 5s)) << threads_now() - before;
    // A job after the pool went quiet starts a thread again.
    std::latch again(1);
    runtime.spawn_blocking([&] { again.count_down(); });
    again.wait();
}

TEST(Runtime, TheLimitHoldsAndEveryJobStillRuns) {
    Runtime runtime(Runtime::Options{1, 2, "kavelon-test"});
    std::atomic<int> running{0};
    std::atomic<int> widest{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i) {
        runtime.spawn_blocking([&] {
            const int now = ++running;
            int seen = widest.load();
            // Raises widest to now unless another job has already stored as much. A failed
            // exchange reloads seen, so the comparison uses the fresh value.
            while (now > seen && !widest.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(30ms);
            --running;
            ++ran;
        });
    }
    EXPECT_TRUE(eventually([&] { return ran.load() == 8; }, 5s));
    EXPECT_LE(widest.load(), 2);
}

TEST(Runtime, DroppingItRunsQueuedJobsAndWaitsForRunningOnes) {
    std::atomic<int> ran{0};
    {
        // The inner scope makes the destructor run before ran is read. With a single blocking
        // thread, later jobs wait in the queue while the first sleeps, so both queued and running
        // jobs are covered.
        Runtime runtime(Runtime::Options{1, 1, "kavelon-test"});
        for (int i = 0; i < 3; ++i) {
            runtime.spawn_blocking([&] {
                std::this_thread::sleep_for(50ms);
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran.load(), 3);
}

}  // namespace
}  // namespace kavelon_delivery
