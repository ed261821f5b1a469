/*
 * Tests the upkeep of the preview store: cleanup, eviction by age, then eviction down to a budget,
 * run on a background thread. The recording store writes each call and its thread's name to a
 * journal, so tests wait for three entries before reading them.
 */
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using app_test::Journal;
using app_test::RecordingPreviewStore;

TEST(PreviewStore, AttachingSetsTheBudgetAndRunsMaintenanceInOrderOnItsThread) {
    auto journal = std::make_shared<Journal>();
    {
        // The inner scope destroys the app while the journal lives on, so the call made on release
        // can still be read.
        kavelon_app::KavelonApp app(app_test::environment({}));
        app.with_preview_cache(std::make_shared<RecordingPreviewStore>(journal));
        // The budget is 5 × 1024³, and the lifetime of 2592000 seconds below is 30 days.
        EXPECT_EQ(app.preview.jobs.budget()->load(), 5'368'709'120u);
        ASSERT_TRUE(app.backends.preview_store);
        ASSERT_TRUE(journal->wait_for(3));
        EXPECT_EQ(journal->entries(), (std::vector<std::string>{
                                          "cleanup @kavelon-cache-m",
                                          "evict_stale 2592000 @kavelon-cache-m",
                                          "evict_to_budget 5368709120 @kavelon-cache-m",
                                      }));
    }
    // Released: one more eviction by age, on the releasing thread.
    const auto entries = journal->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[3].starts_with("evict_stale 2592000 @")) << entries[3];
    EXPECT_EQ(entries[3].find("kavelon-cache"), std::string::npos) << entries[3];
}

TEST(PreviewStore, ScheduledMaintenanceUsesTheGivenLifetimeAndBudget) {
    auto journal = std::make_shared<Journal>();
    // The test keeps no reference to the store, so the scheduled work has to hold it until it is
    // done. The lifetime here is 7 days.
    kavelon_app::schedule_cache_maintenance(std::make_shared<RecordingPreviewStore>(journal),
                                            std::chrono::seconds(604'800), 1024);
    ASSERT_TRUE(journal->wait_for(3));
    const auto entries = journal->entries();
    EXPECT_EQ(entries[1], "evict_stale 604800 @kavelon-cache-m");
    EXPECT_EQ(entries[2], "evict_to_budget 1024 @kavelon-cache-m");
}

TEST(PreviewStore, TheAppSeesOnlyTheSuppressingWrapper) {
    auto journal = std::make_shared<Journal>();
    auto inner = std::make_shared<RecordingPreviewStore>(journal);
    kavelon_app::KavelonApp app(app_test::environment({}));
    app.with_preview_cache(inner);
    ASSERT_TRUE(journal->wait_for(3));
    // The removal goes through the wrapper, which then reports key 42 as purged. Waiting first
    // keeps the maintenance calls from running alongside it.
    app.backends.preview_store->remove(42, kavelon_preview::PreviewSize::Thumbnail);
    EXPECT_TRUE(app.backends.preview_store->is_purged(42));
}

}  // namespace
