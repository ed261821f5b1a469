/*
 * Covers reading the disk's trash and the panel that shows it. The listing tests call
 * list_whole_trash directly and compare the pages it asks for. The panel tests go through
 * begin_load or begin_restore, which hand a job to the panel's spawn, and then through poll, which
 * applies the answer to the panel and returns it as an event. ManualSpawn holds the jobs, so a
 * test can look at the panel before the answer, drop the worker or let it answer late.
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "kavelon_tags/trash_panel.hpp"
#include "trash_fakes.hpp"

namespace {

using kavelon_tags::TrashListed;
using kavelon_tags::TrashPanel;
using kavelon_tags::TrashRestored;
using tags_test::FakeDiskTrash;
using tags_test::ManualSpawn;
using Requests = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Builds the expected requests as pairs of offset and limit: pages(3) is (0, 100), (100, 100),
// (200, 100).
Requests pages(std::size_t n) {
    Requests out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(i * 100, 100);
    return out;
}

TEST(DiskTrashListing, ReadsPagesOfAHundredUntilAShortPageOrTheLimit) {
    struct Case {
        std::size_t count;
        Requests requests;
        std::size_t listed;
        bool more;
    };
    // Forty full pages reach the limit of 4000 items. One more request for a single item at offset
    // 4000 then tells whether anything lies beyond it.
    Requests forty_and_probe = pages(40);
    forty_and_probe.emplace_back(4000, 1);
    // A full page does not show that it was the last, so 100 items take two requests, while 250
    // end at the third page with its 50. At 4000 the extra request finds nothing; at 4001 it finds
    // one, which sets more without adding that item.
    const Case cases[] = {
        {0, pages(1), 0, false},
        {99, pages(1), 99, false},
        {100, pages(2), 100, false},
        {250, pages(3), 250, false},
        {4000, forty_and_probe, 4000, false},
        {4001, forty_and_probe, 4000, true},
        {9000, forty_and_probe, 4000, true},
    };
    for (const Case& c : cases) {
        FakeDiskTrash disk;
        disk.count = c.count;
        const auto listing = kavelon_tags::list_whole_trash(disk);
        ASSERT_TRUE(listing.has_value()) << c.count;
        EXPECT_EQ(disk.listings, c.requests) << c.count;
        EXPECT_EQ(listing->items.size(), c.listed) << c.count;
        EXPECT_EQ(listing->more, c.more) << c.count;
        if (c.listed > 0) {
            EXPECT_EQ(listing->items.back(), FakeDiskTrash::item(c.listed - 1)) << "server order";
        }
    }
}

TEST(DiskTrashListing, AFailedPageFailsTheWholeListing) {
    FakeDiskTrash disk;
    disk.count = 1000;
    // The first two pages succeed and the third fails. The 200 items already read are given up,
    // because a partial list would look like the whole trash.
    disk.fail_at_offset = 200;
    const auto listing = kavelon_tags::list_whole_trash(disk);
    ASSERT_FALSE(listing.has_value());
    EXPECT_EQ(listing.error(), "HTTP 503");
    EXPECT_EQ(disk.listings, pages(3)) << "nothing asked after the failure";

    FakeDiskTrash full;
    full.count = 5000;
    // Here all forty pages succeed and just the extra request fails. The 4000 items are kept, and
    // more is set because the rest is unknown.
    full.fail_at_offset = 4000;
    const auto unknown_rest = kavelon_tags::list_whole_trash(full);
    ASSERT_TRUE(unknown_rest.has_value());
    EXPECT_TRUE(unknown_rest->more) << "an unanswered probe must not claim the list is complete";
}

class DiskTrashPanel : public tags_test::EnglishTest {
protected:
    void SetUp() override {
        EnglishTest::SetUp();
        panel.spawn = workers.spawn();
        disk->count = 3;
    }
    // Does a complete load, including the poll that puts the items into the panel. A fatal failure
    // in here ends this helper but not the test that called it.
    void load() {
        panel.begin_load(disk, [this] { ++repaints; });
        workers.run_all();
        ASSERT_TRUE(panel.poll().has_value());
    }

    TrashPanel panel;
    ManualSpawn workers;
    std::shared_ptr<FakeDiskTrash> disk = std::make_shared<FakeDiskTrash>();
    int repaints = 0;
};

TEST_F(DiskTrashPanel, AListingReplacesTheItemsAndAFailedOneKeepsThem) {
    panel.error = "old";
    panel.begin_load(disk, [this] { ++repaints; });
    EXPECT_TRUE(panel.loading);
    // Starting a load clears the earlier error at once, without waiting for the answer.
    EXPECT_FALSE(panel.error.has_value());
    EXPECT_FALSE(panel.poll().has_value()) << "nothing before the worker answered";
    workers.run_all();
    EXPECT_EQ(repaints, 1);
    auto event = panel.poll();
    ASSERT_TRUE(event.has_value());
    ASSERT_TRUE(std::holds_alternative<TrashListed>(*event));
    EXPECT_EQ(panel.items.size(), 3u);
    EXPECT_FALSE(panel.loading);
    EXPECT_FALSE(panel.busy());

    // Fails the very first page, so the second load has nothing to show.
    disk->fail_at_offset = 0;
    panel.begin_load(disk, {});
    workers.run_all();
    event = panel.poll();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(std::get<TrashListed>(*event).result.error(), "HTTP 503");
    EXPECT_EQ(panel.error, "HTTP 503");
    EXPECT_EQ(panel.items.size(), 3u) << "the previous items wait for a later listing";
}

// The lost worker was a restore, yet the event is a TrashListed with an error. Code that handles
// events must not expect a TrashRestored for each restore it began. The restoring mark has to be
// cleared, or the panel would stay busy.
TEST_F(DiskTrashPanel, AWorkerThatEndsWithoutAWordIsAListingError) {
    load();
    panel.begin_restore(disk, panel.items[0], {});
    workers.jobs.clear();
    const auto event = panel.poll();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(std::get<TrashListed>(*event).result.error(), "no response from the service");
    EXPECT_EQ(panel.error, "no response from the service");
    EXPECT_FALSE(panel.restoring.has_value());
    EXPECT_EQ(panel.items.size(), 3u);
}

TEST_F(DiskTrashPanel, ARestoreTakesOnlyItsItemOutOfTheList) {
    load();
    // A copy, because the item is erased from the panel's list before the checks below use it.
    const auto item = panel.items[1];
    disk->restore_errors["/trash/f2.jpg"] = "DiskResourceAlreadyExistsError";
    panel.begin_restore(disk, item, [this] { ++repaints; });
    EXPECT_EQ(panel.restoring, item.path);
    panel.begin_restore(disk, panel.items[2], {});
    panel.begin_restore(disk, panel.items[0], {});
    EXPECT_EQ(workers.jobs.size(), 1u) << "a restore while a worker runs is ignored";
    workers.run_all();
    auto event = panel.poll();
    ASSERT_TRUE(event.has_value());
    const auto& restored = std::get<TrashRestored>(*event);
    EXPECT_EQ(restored.path, item.path);
    EXPECT_EQ(restored.name, "f1.jpg");
    EXPECT_EQ(restored.origin, item.origin_path);
    EXPECT_TRUE(restored.result.has_value());
    EXPECT_EQ(panel.items, (std::vector{FakeDiskTrash::item(0), FakeDiskTrash::item(2)}));
    EXPECT_FALSE(panel.restoring.has_value());

    // With f1 gone, index 1 now holds f2, the item with the scripted error.
    panel.begin_restore(disk, panel.items[1], {});
    workers.run_all();
    event = panel.poll();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(std::get<TrashRestored>(*event).result.error(), "DiskResourceAlreadyExistsError");
    EXPECT_EQ(panel.items.size(), 2u) << "a name taken at the old place leaves the item in the trash";
    // The failed attempt for f2 is recorded too, so this lists requests and not successes.
    EXPECT_EQ(disk->restored, (std::vector<std::string>{"/trash/f1.jpg", "/trash/f2.jpg"}));
}

TEST_F(DiskTrashPanel, ANewListingDropsTheAnswerOfTheWorkerBefore) {
    panel.begin_load(disk, {});
    // Sets the first worker's job aside so that it can run after the second one. Unlike a restore,
    // a load started while another is running replaces it.
    auto stale = std::move(workers.jobs);
    workers.jobs.clear();
    disk->count = 1;
    panel.begin_load(disk, {});
    workers.run_all();
    // The stale job runs to its end, but its answer has nowhere to go, so the next poll reports
    // one event and the one after it none.
    for (auto& job : stale) job();
    const auto event = panel.poll();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(panel.items.size(), 1u);
    EXPECT_FALSE(panel.poll().has_value()) << "the late answer is lost";
}

// 4100 items exceed the limit of 4000, so more is set. The later listing of two must reset it, or
// the panel would go on announcing items that are not there.
TEST_F(DiskTrashPanel, TheMoreFlagFollowsTheLastGoodListing) {
    disk->count = 4100;
    load();
    EXPECT_EQ(panel.items.size(), 4000u);
    EXPECT_TRUE(panel.more);
    disk->count = 2;
    load();
    EXPECT_FALSE(panel.more);
}

}  // namespace
