/*
 * Checks the background worker that runs one archive job at a time, its time and cancel budget,
 * and the wait at shutdown. A test starts a job on a guarded state, often holds it at a
 * promise-backed gate, and then polls the state for the outcome. The state stays busy until that
 * outcome is taken or the join gives up on it. Cancelling goes through a shared flag that the job
 * must look at itself, so a job that ignores it runs on to its own result.
 */
#include "archive/archive_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace kavelon_desktop::archive;
using namespace std::chrono_literals;

// The last two texts come back as the errors of refused starts, which is how the tests tell a busy
// state from an unusable one.
constexpr WorkerTexts TEXTS{"kavelon-test", "busy", "unusable"};

// The file count serves as a mark: it shows which job an outcome came from.
kavelon_app::ArchiveSummary summary(std::uint64_t files) {
    kavelon_app::ArchiveSummary s;
    s.files = files;
    return s;
}

// Takes until an outcome arrives, at most two seconds.
std::optional<ArchiveResult> take_soon(GuardedArchiveState& state) {
    for (int i = 0; i < 200; ++i) {
        // The text passed here becomes the error when the worker ended without delivering
        // anything.
        if (auto r = take_archive_result(state, "vanished")) return r;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

auto cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

TEST(ArchiveWorker, ASecondStartIsBusyAndItsJobNeverRuns) {
    GuardedArchiveState state;
    std::promise<void> release;
    // A shared future can be copied, so the job carries its own handle to the gate.
    auto gate = release.get_future().share();
    ASSERT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, [gate] {
        gate.wait();
        return ArchiveResult(summary(1));
    }));
    bool second_ran = false;
    auto second = start_archive_worker(state, cancel_flag(), TEXTS, [&second_ran] {
        second_ran = true;
        return ArchiveResult(summary(2));
    });
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "busy");
    // While the job is still running there is no outcome, and that is not an error either.
    EXPECT_FALSE(take_archive_result(state, "vanished"));
    release.set_value();
    auto first = take_soon(state);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->files, 1u);
    // Looked at after the first run has ended, so a second job that was queued instead of refused
    // would have had its chance.
    EXPECT_FALSE(second_ran);
}

TEST(ArchiveWorker, AnUntakenOutcomeStillCountsAsBusy) {
    GuardedArchiveState state;
    std::promise<void> done;
    auto finished = done.get_future();
    ASSERT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, [&done] {
        done.set_value();
        return ArchiveResult(summary(3));
    }));
    finished.wait();
    std::this_thread::sleep_for(20ms);  // the outcome is in the channel
    // The job is over, yet a new start now would lose its result, so the state stays busy until it
    // is taken.
    EXPECT_EQ(start_archive_worker(state, cancel_flag(), TEXTS, [] { return ArchiveResult(summary(0)); }).error(),
              "busy");
    auto outcome = take_soon(state);
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->files, 3u);
    ASSERT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, [] { return ArchiveResult(summary(4)); }));
    EXPECT_EQ((*take_soon(state))->files, 4u);
}

// An exception in the job does not reach the caller. It becomes one outcome with the text given to
// take, after which the state is empty and accepts a new start.
TEST(ArchiveWorker, AVanishedWorkerIsReportedOnce) {
    GuardedArchiveState state;
    ASSERT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, []() -> ArchiveResult {
        throw std::runtime_error("gone");
    }));
    auto outcome = take_soon(state);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), "vanished");
    EXPECT_FALSE(take_archive_result(state, "vanished"));
    EXPECT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, [] { return ArchiveResult(summary(0)); }));
}

TEST(ArchiveWorker, ShutdownEndsTheRunWithItsCancelText) {
    GuardedArchiveState state;
    ArchiveBudget budget = ArchiveBudget::starting_now();
    auto cancel = budget.cancel;
    // The copied budget shares its cancel flag with the original through the pointer, so the
    // shutdown reaches the job at its next check, about 5 ms later. Uncancelled, it would run for
    // 2.5 seconds, longer than take_soon waits.
    ASSERT_TRUE(start_archive_worker(state, cancel, TEXTS, [budget]() -> ArchiveResult {
        for (int i = 0; i < 500; ++i) {
            if (auto stop = budget.check()) return std::unexpected(*stop);
            std::this_thread::sleep_for(5ms);
        }
        return summary(9);
    }));
    shutdown_archive(state);
    auto outcome = take_soon(state);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), "передача отменена");
    shutdown_archive(state);  // nothing running: no effect
}

TEST(ArchiveBudget, DeadlineAnHourAheadAndCancelFirst) {
    ArchiveBudget budget = ArchiveBudget::starting_now();
    ASSERT_TRUE(budget.deadline);
    // Some time has passed since the budget was made, so slightly less than 3600 seconds remain.
    const auto ahead = *budget.deadline - Clock::now();
    EXPECT_GT(ahead, 3599s);
    EXPECT_LE(ahead, 3600s);
    EXPECT_FALSE(budget.check());
    // The clock is put exactly on the deadline, which already counts as exceeded.
    budget.now = [&] { return *budget.deadline; };
    EXPECT_EQ(budget.check(), "передача превысила отведённое время");
    budget.cancel->store(true);
    // Both reasons hold now, and the cancel text wins.
    EXPECT_EQ(budget.check(), "передача отменена");
}

// A clock that moves only when the code under test sleeps, so a wait of seconds takes no real
// time. The callbacks capture this, so the object must stay in place while its timing is in use.
struct FakeTiming {
    Clock::time_point now = Clock::time_point{} + 100s;
    int sleeps = 0;
    std::function<void()> on_sleep;
    JoinTiming timing() {
        JoinTiming t;
        t.now = [this] { return now; };
        t.sleep = [this](std::chrono::milliseconds d) {
            ++sleeps;
            now += d;
            if (on_sleep) on_sleep();
        };
        return t;
    }
};

TEST(JoinArchive, ReturnsAtOnceWithNothingRunning) {
    GuardedArchiveState state;
    FakeTiming fake;
    join_archive(state, fake.timing());
    EXPECT_EQ(fake.sleeps, 0);
}

TEST(JoinArchive, ReturnsWhenTheCancelledRunReports) {
    GuardedArchiveState state;
    ArchiveBudget budget;
    std::promise<void> release;
    auto gate = release.get_future().share();
    ASSERT_TRUE(start_archive_worker(state, budget.cancel, TEXTS, [budget, gate]() -> ArchiveResult {
        gate.wait();
        // check() has a text here only once the flag is set, so the join must cancel before it
        // starts to poll.
        return std::unexpected(*budget.check());
    }));
    FakeTiming fake;
    // The run reports after the third poll; the wait then ends at the next.
    fake.on_sleep = [&] {
        if (fake.sleeps == 3) {
            release.set_value();
            // Real time for the worker thread to deliver its outcome, since the fake clock does
            // not wait for it.
            std::this_thread::sleep_for(50ms);
        }
    };
    join_archive(state, fake.timing());
    // The poll after the third sleep finds the outcome, so there is no fourth.
    EXPECT_EQ(fake.sleeps, 3);
    EXPECT_TRUE(budget.cancel->load());
    EXPECT_FALSE(take_archive_result(state, "vanished")) << "the outcome was dropped";
}

TEST(JoinArchive, GivesUpAfterThreeSecondsOfPolls) {
    GuardedArchiveState state;
    std::promise<void> release;
    auto gate = release.get_future().share();
    ASSERT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, [gate] {
        gate.wait();
        return ArchiveResult(summary(0));
    }));
    FakeTiming fake;
    join_archive(state, fake.timing());
    // 150 sleeps in three seconds of fake time are 20 ms apiece. The gate is still shut, so the
    // join ends by its limit.
    EXPECT_EQ(fake.sleeps, 150);
    // The backend is free at once; the stuck worker ends on its own later.
    EXPECT_TRUE(start_archive_worker(state, cancel_flag(), TEXTS, [] { return ArchiveResult(summary(1)); }));
    release.set_value();
    // The abandoned job would deliver 0 files; getting 1 shows that its late result does not reach
    // the new run.
    EXPECT_EQ((*take_soon(state))->files, 1u);
}

TEST(ArchiveWorker, APoisonedStateRefusesStartsButStillDelivers) {
    GuardedArchiveState state;
    ArchiveBudget budget;
    std::promise<void> release;
    auto gate = release.get_future().share();
    ASSERT_TRUE(start_archive_worker(state, budget.cancel, TEXTS, [gate] {
        gate.wait();
        return ArchiveResult(summary(5));
    }));
    // An exception thrown while the state is held marks it as poisoned. The start below is then
    // refused as unusable, not as busy, although a job is still running.
    EXPECT_THROW(state.with([](ArchiveState&, bool) { throw std::runtime_error("while held"); }), std::runtime_error);
    EXPECT_EQ(start_archive_worker(state, cancel_flag(), TEXTS, [] { return ArchiveResult(summary(0)); }).error(),
              "unusable");
    // Cancelling must still work on a poisoned state, or a running job could not be told to stop.
    shutdown_archive(state);
    EXPECT_TRUE(budget.cancel->load());
    release.set_value();
    auto outcome = take_soon(state);
    ASSERT_TRUE(outcome && *outcome);
    // The job never looks at the flag, so its normal result arrives and has to be delivered
    // despite the poisoning.
    EXPECT_EQ((*outcome)->files, 5u);
}

}  // namespace
