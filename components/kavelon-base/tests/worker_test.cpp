/*
 * Checks that workers run their closure, can be handed to a background reaper, survive a refused
 * thread start and lower only their own priority. The reaper tests take the process's thread count
 * as a baseline and wait for it to return, so no unrelated thread may start or end while they run.
 */
#include "kavelon_base/worker.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

// Linux lists one directory entry per thread of the process there, so the count includes the
// calling thread.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Polls every 2 ms and gives up after 10 seconds; the condition is tested before the deadline, so
// one that already holds succeeds without sleeping.
bool wait_for(auto condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(Worker, SpawnRunsTheClosure) {
    std::atomic<bool> ran{false};
    auto w = kavelon_base::worker::spawn([&] { ran = true; });
    w.join();
    EXPECT_TRUE(ran.load());
}

TEST(Worker, ReapReturnsAtOnceAndJoinsAfterTheStopSignal) {
    const std::size_t baseline = thread_count();
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::vector<kavelon_base::Worker> workers;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(kavelon_base::worker::spawn([&] {
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished.fetch_add(1);
        }));
    }
    const auto before = std::chrono::steady_clock::now();
    kavelon_base::worker::reap(std::move(workers));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    // Still zero because stop is false: reap came back while all three workers were looping.
    EXPECT_EQ(finished.load(), 0);
    // Three workers and one reaper.
    EXPECT_TRUE(wait_for([&] { return thread_count() == baseline + 4; })) << thread_count();

    stop = true;
    // Waiting for the baseline also keeps stop and finished alive until the threads that refer to
    // them have ended.
    EXPECT_TRUE(wait_for([&] { return thread_count() == baseline; })) << "reaper must end after its workers";
    EXPECT_EQ(finished.load(), 3);
}

TEST(Worker, FailingWorkerDoesNotStopTheReaper) {
    const std::size_t baseline = thread_count();
    std::atomic<bool> second_done{false};
    std::vector<kavelon_base::Worker> workers;
    // An exception leaving a thread's function would end the whole process, so reaching the checks
    // below also shows that it was contained.
    workers.push_back(kavelon_base::worker::spawn([] { throw std::runtime_error("boom"); }));
    workers.push_back(kavelon_base::worker::spawn([&] { second_done = true; }));
    kavelon_base::worker::reap(std::move(workers));
    EXPECT_TRUE(wait_for([&] { return thread_count() == baseline; }));
    EXPECT_TRUE(second_done.load());
}

TEST(Worker, ReapingNothingStartsNoThread) {
    const std::size_t baseline = thread_count();
    kavelon_base::worker::reap({});
    EXPECT_EQ(thread_count(), baseline);
}

}  // namespace

namespace {

TEST(Worker, RefusedThreadGivesAnEmptyHandleAndDropsTheClosure) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    kavelon_base::worker::testing::refuse_next_spawns(1);
    // The move makes the closure the only owner of the token, so watch expires only once the
    // closure itself is destroyed.
    auto refused = kavelon_base::worker::spawn([token = std::move(token)] {});
    EXPECT_FALSE(refused.running());
    EXPECT_TRUE(watch.expired()) << "what the closure held must be released at once";
    auto started = kavelon_base::worker::spawn([] {});
    EXPECT_TRUE(started.running());
    started.join();
}

// Linux keeps the nice value per thread, and the thread id selects just the caller.
int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// Only the calling thread gives way; the one that started it keeps its
// priority.
TEST(Worker, LowerPriorityTouchesOnlyTheCallingThread) {
    const int before = own_nice();
    int inside = 0;
    auto w = kavelon_base::worker::spawn([&] {
        kavelon_base::worker::lower_priority(5);
        inside = own_nice();
    });
    w.join();
    // Nice values end at 19: a start of 0 gives 5, a start of 17 gives 19 and not 22.
    EXPECT_EQ(inside, std::min(before + 5, 19));
    EXPECT_EQ(own_nice(), before);
}

}  // namespace
