/*
 * Checks how clears, measurements and budget evictions run in the background and what happens to
 * requests that arrive while one is running. An in-memory cache counts the calls, and its hooks
 * hold a job at a latch so that the overlap is certain. The tests wait for the job to end before
 * they read outcomes and usage.
 */
#include "kavelon_preview/cache_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "kavelon_base/worker.hpp"
#include "support.hpp"

namespace preview_test {
namespace {

TEST(CacheJobs, ClearFillsBothSlotsOnceAndSecondPressIsIgnored) {
    auto cache = std::make_shared<MemoryCache>();
    cache->entries[{1, PreviewSize::Thumbnail}] = {};
    cache->entries[{2, PreviewSize::Full}] = {};
    Latch release;
    // Keeps the clear running while the second press and the usage request arrive.
    cache->before_clear = [&] { release.wait(); };
    CacheJobs jobs;
    jobs.request_cache_clear(cache);
    EXPECT_TRUE(jobs.busy());
    jobs.request_cache_clear(cache);
    jobs.request_cache_usage(cache);
    release.open();
    ASSERT_TRUE(wait_for([&] { return !jobs.busy(); }));

    EXPECT_EQ(cache->clears, 1);
    // One measurement in all, although usage was also asked for during the clear.
    EXPECT_EQ(cache->usages, 1);
    EXPECT_EQ(jobs.take_clear_outcome(), (CacheClearOutcome{2, 0}));
    EXPECT_EQ(jobs.take_clear_outcome(), std::nullopt) << "an outcome is taken once";
    EXPECT_EQ(jobs.usage(), (CacheUsage{0, 0, 0, 0, 0, 0}));
}

TEST(CacheJobs, ClearAskedDuringAMeasurementRunsWhenItEnds) {
    auto cache = std::make_shared<MemoryCache>();
    cache->entries[{1, PreviewSize::Thumbnail}] = {};
    Latch release;
    std::atomic<int> waits{0};
    cache->before_usage = [&] {
        if (waits++ == 0) release.wait();  // only the first measurement is held
    };
    CacheJobs jobs;
    jobs.budget()->store(64u << 20);
    jobs.request_cache_usage(cache);
    jobs.request_cache_clear(cache);
    jobs.enforce_cache_budget(cache);  // not queued: the clear leaves nothing to evict
    EXPECT_EQ(cache->clears, 0) << "the clear waits for the measurement";
    release.open();
    ASSERT_TRUE(wait_for([&] { return !jobs.busy(); }));

    EXPECT_EQ(cache->clears, 1);
    EXPECT_EQ(jobs.take_clear_outcome(), (CacheClearOutcome{1, 0}));
    EXPECT_EQ(jobs.usage(), (CacheUsage{0, 0, 0, 0, 0, 0})) << "measured again after the clear";
    EXPECT_TRUE(cache->budget_calls().empty());
    // Gives a clear that was still queued a job to run after, which would raise the count to 2.
    jobs.request_cache_usage(cache);
    ASSERT_TRUE(wait_for([&] { return !jobs.busy(); }));
    EXPECT_EQ(cache->clears, 1) << "a queued clear runs once";
}

TEST(CacheJobs, BudgetUsesTheCellAndZeroDoesNothing) {
    auto cache = std::make_shared<MemoryCache>();
    CacheJobs jobs;
    jobs.enforce_cache_budget(cache);
    EXPECT_FALSE(jobs.busy());
    EXPECT_TRUE(cache->budget_calls().empty());

    jobs.budget()->store(64u << 20);
    jobs.enforce_cache_budget(cache);
    // Nobody asked for usage here, so the value has to come from the budget job itself.
    ASSERT_TRUE(wait_for([&] { return !jobs.busy() && jobs.usage().has_value(); }));
    EXPECT_EQ(cache->budget_calls(), std::vector<std::uint64_t>{64u << 20});
}

TEST(CacheJobs, WithoutAStoreNothingStarts) {
    CacheJobs jobs;
    // A budget above zero leaves the null cache as the only reason not to start.
    jobs.budget()->store(1);
    jobs.request_cache_clear(nullptr);
    jobs.request_cache_usage(nullptr);
    jobs.enforce_cache_budget(nullptr);
    EXPECT_FALSE(jobs.busy());
}

TEST(CacheJobs, RefusedThreadFreesTheFlag) {
    auto cache = std::make_shared<MemoryCache>();
    CacheJobs jobs;
    kavelon_base::worker::testing::refuse_next_spawns(1);
    jobs.request_cache_usage(cache);
    EXPECT_FALSE(jobs.busy());
    // Were the flag still set after the refusal, this request would find the jobs busy and the
    // wait below would run out.
    jobs.request_cache_usage(cache);
    ASSERT_TRUE(wait_for([&] { return jobs.usage().has_value(); }));
}

}  // namespace
}  // namespace preview_test
