// The delivery history over a real catalogue at schema 9.

#include <gtest/gtest.h>

#include "delivery/queue_store.hpp"
#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"

namespace {

using kavelon_delivery::DeliveryQueueSnapshot;
using kavelon_delivery::SessionStatusView;
using kavelon_desktop::queue_store::SqliteQueueStore;

// Builds a session with one item. The fingerprint and creation time alone decide its key, so two
// calls with the same pair describe the same history row even when status and attempts differ.
DeliveryQueueSnapshot snapshot(std::string fingerprint, std::int64_t created, SessionStatusView status,
                               std::uint32_t attempts = 0) {
    DeliveryQueueSnapshot s;
    s.fingerprint = std::move(fingerprint);
    // "ABC-DEF" created at 100 gives the key "ABC-DEF-100"; the tests below spell such keys out by
    // hand.
    s.session_key = s.fingerprint + "-" + std::to_string(created);
    s.created_at = created;
    s.ttl_seconds = 1800;
    s.status = status;
    kavelon_delivery::DeliveryItem item;
    item.id = kavelon_delivery::DeliveryId("aaaaaaaaaaa");
    item.name = "IMG_1.JPG";
    item.size = 1000;
    // The item counts as delivered only in a completed session, which is where "delivered 1 of 1
    // items" in the last test comes from.
    item.status = status == SessionStatusView::Completed ? kavelon_delivery::DeliveryStatus::Delivered
                                                         : kavelon_delivery::DeliveryStatus::Ready;
    item.created_at = created;
    item.ttl_seconds = 1800;
    item.attempts = attempts;
    s.queue.items.push_back(item);
    return s;
}

// Gives each test its own empty database, reached two ways: `store` is the class under test,
// `catalogue` reads or writes the same rows beneath it.
class History : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = kavelon_storage::SqliteLocalStore::open_in(dir.path());
        // A fatal failure here keeps gtest from running the test body, so no test meets a null
        // `store`.
        ASSERT_TRUE(opened) << opened.error().display();
        catalogue = *opened;
        store = std::make_unique<SqliteQueueStore>(catalogue);
    }
    // Session keys straight from the table, newest first. The limit of 100 is well above the 20
    // rows kept, so a missed pruning would show; a failed read gives an empty list, which the size
    // checks catch.
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        auto rows = catalogue->delivery_snapshots(100);
        if (!rows) return out;
        for (const auto& r : rows.value()) out.push_back(r.session_key);
        return out;
    }

    // Declared first and so destroyed last, after the store and the catalogue using the directory
    // have let go of it.
    kavelon_base::TempDir dir{"kavelon-history-"};
    std::shared_ptr<kavelon_storage::SqliteLocalStore> catalogue;
    std::unique_ptr<SqliteQueueStore> store;
};

TEST_F(History, OneKeySavedTwiceLeavesOneRowWithTheSecondSnapshot) {
    ASSERT_TRUE(store->save(snapshot("ABC-DEF", 100, SessionStatusView::AwaitingPairing)));
    const auto ended = snapshot("ABC-DEF", 100, SessionStatusView::Completed, 2);
    ASSERT_TRUE(store->save(ended));
    auto loaded = store->load_recent(10);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ(loaded->front(), ended);
    const auto row = catalogue->delivery_snapshots(1)->front();
    EXPECT_EQ(row.status, "completed");
    // No text in the snapshot holds a space, so one found here could only come from the JSON
    // layout.
    EXPECT_EQ(row.items_json.find(' '), std::string::npos);  // compact
}

TEST_F(History, TheTwentyFirstRowDropsTheOldestSmallerKeyFirstOnEqualTimes) {
    // Two rows share the oldest time; the smaller key goes first.
    ASSERT_TRUE(store->save(snapshot("AAA-AAA", 10, SessionStatusView::Expired)));
    ASSERT_TRUE(store->save(snapshot("BBB-BBB", 10, SessionStatusView::Expired)));
    // Times 1000 to 1017, all later than the shared 10; with the two rows above this makes exactly
    // 20, the most that is kept.
    for (int i = 0; i < 18; ++i) {
        ASSERT_TRUE(store->save(snapshot("N" + std::to_string(100 + i), 1000 + i, SessionStatusView::Revoked)));
    }
    EXPECT_EQ(keys().size(), 20u);
    // Started only now, so that the record looked for below belongs to the twenty-first save.
    kavelon_log::LogCapture log;
    ASSERT_TRUE(store->save(snapshot("NEW-NEW", 5000, SessionStatusView::AwaitingPairing)));
    const auto kept = keys();
    EXPECT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "NEW-NEW-5000");
    EXPECT_EQ(kept.back(), "BBB-BBB-10");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "AAA-AAA-10"), 0);
    const auto records = log.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) {
        return r.message == "delivery history: dropped 1 old sessions";
    }));
}

TEST_F(History, UnreadableRowsAreSkippedWithAWarningAndTheOthersReturned) {
    ASSERT_TRUE(store->save(snapshot("GOOD-1", 10, SessionStatusView::AwaitingPairing)));
    ASSERT_TRUE(store->save(snapshot("GOOD-2", 50, SessionStatusView::Paired)));
    // The newest row, GOOD-2. Its readable items are lent to the bad rows whose only defect is the
    // status.
    const auto good = *catalogue->delivery_snapshots(1);
    const struct {
        const char* key;
        const char* status;
        const char* items;
        const char* warning;
    } bad[] = {
        {"BAD-JSON", "paired", "{\"items\":[", "delivery history row BAD-JSON is unreadable: "},
        {"BAD-CASE", "Paired", nullptr, "delivery history row BAD-CASE has unknown status \"Paired\""},
        {"BAD-SPACE", "paired ", nullptr, "delivery history row BAD-SPACE has unknown status \"paired \""},
    };
    // Times 20, 21 and 22 put the bad rows between the good ones at 10 and 50, so a load that
    // stopped at the first bad row would lose GOOD-1.
    std::int64_t when = 20;
    for (const auto& b : bad) {
        kavelon_storage::DeliveryQueueRecord r{b.key, "X", when++, 1800, b.status,
                                               b.items ? b.items : good.front().items_json};
        // Written through the catalogue, which takes status and items as plain text; a typed
        // snapshot could not carry "Paired" or broken JSON.
        ASSERT_TRUE(catalogue->save_delivery_snapshot(r));
    }
    kavelon_log::LogCapture log;
    auto loaded = store->load_recent(10);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0].session_key, "GOOD-2-50");
    EXPECT_EQ((*loaded)[0].status, SessionStatusView::Paired);
    EXPECT_EQ((*loaded)[1].status, SessionStatusView::AwaitingPairing);
    const auto records = log.records();
    for (const auto& b : bad) {
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) {
            // Only the start is compared, because the parser's own words follow in the BAD-JSON
            // warning.
            return r.level == kavelon_log::Level::Warn && r.message.starts_with(b.warning);
        })) << b.key;
    }
}

TEST_F(History, LimitsZeroAndEmptyTable) {
    EXPECT_TRUE(store->load_recent(1)->empty());
    ASSERT_TRUE(store->save(snapshot("ABC-DEF", 100, SessionStatusView::AwaitingPairing)));
    EXPECT_TRUE(store->load_recent(0)->empty());
    EXPECT_EQ(store->load_recent(1)->size(), 1u);
    // The argument is how many rows to keep and the result how many were removed: keeping 0 of 1
    // removes 1.
    EXPECT_EQ(*store->prune(0), 1u);
    EXPECT_TRUE(store->load_recent(5)->empty());
}

// The older session is saved first and must stay out of the log; time 200 wins over 100.
TEST_F(History, StartUpLogsTheNewestSessionOnce) {
    ASSERT_TRUE(store->save(snapshot("OLD-OLD", 100, SessionStatusView::Expired)));
    ASSERT_TRUE(store->save(snapshot("ABC-DEF", 200, SessionStatusView::Completed, 3)));
    kavelon_log::LogCapture log;
    kavelon_desktop::queue_store::log_newest(*store);
    std::vector<std::string> lines;
    for (const auto& r : log.records()) {
        if (r.message.starts_with("delivery history")) lines.push_back(r.message);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "delivery history: session ABC-DEF, completed, created at 200, delivered 1 of 1 items, 1000 bytes, "
              "3 attempts");
}

}  // namespace
