/*
 * Checks saving, listing and pruning of delivery snapshots against a store from the catalogue
 * fixture. Records go in through the store and come back as session keys in read order: latest
 * creation time first, then the greater key. Pruning keeps the head of that same order, so the two
 * must agree on ties. Raw SQL serves to count rows and to plant a value that the store's unsigned
 * type cannot express.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.hpp"

namespace ks = kavelon_storage;
using storage_test::CatalogueTest;

namespace {

ks::DeliveryQueueRecord rec(std::string key, std::int64_t created, std::uint64_t ttl = 600) {
    return {key, "fp-" + key, created, ttl, "{\"state\":\"done\"}", "[\"" + key + "\"]"};
}

class DeliveryHistory : public CatalogueTest {
protected:
    std::vector<std::string> keys(std::uint64_t max) {
        auto got = store->delivery_snapshots(max);
        EXPECT_TRUE(got.has_value());
        std::vector<std::string> out;
        if (got) {
            for (const auto& r : *got) out.push_back(r.session_key);
        }
        return out;
    }
};

TEST_F(DeliveryHistory, NewestFirstWithTiesByKeyAndReplaceInPlace) {
    ASSERT_STORED(store->save_delivery_snapshot(rec("a", 100)));
    ASSERT_STORED(store->save_delivery_snapshot(rec("c", 100)));
    ASSERT_STORED(store->save_delivery_snapshot(rec("b", 100)));
    ASSERT_STORED(store->save_delivery_snapshot(rec("old", -5)));
    // Three records share time 100, so their keys decide in descending order; -5 sorts last as an
    // ordinary number.
    EXPECT_EQ(keys(10), (std::vector<std::string>{"c", "b", "a", "old"}));
    EXPECT_EQ(keys(0), std::vector<std::string>{});
    // A limit past the signed 64-bit range means no limit rather than an error.
    EXPECT_EQ(keys(18446744073709551615u).size(), 4u);

    ks::DeliveryQueueRecord moved{"old", "fp2", 200, 9223372036854775807u, "s2", "i2"};
    ASSERT_STORED(store->save_delivery_snapshot(moved));
    auto got = store->delivery_snapshots(1);
    ASSERT_STORED(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front(), moved);
    EXPECT_EQ(value("SELECT COUNT(*) FROM delivery_queue"), "4");
}

TEST_F(DeliveryHistory, PruneKeepsTheNewestInReadOrder) {
    // i / 2 gives neighbours the same time: s04 and s05 both get 2, and keeping 20 of 25 cuts
    // between them, so only the key order saves s05.
    for (int i = 0; i < 25; ++i)
        ASSERT_STORED(store->save_delivery_snapshot(rec(fmt::format("s{:02}", i), i / 2)));
    auto pruned = store->prune_delivery_snapshots(20);
    ASSERT_STORED(pruned);
    EXPECT_EQ(*pruned, 5u);
    const auto kept = keys(100);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "s24");
    EXPECT_EQ(kept.back(), "s05");
    EXPECT_EQ(*store->prune_delivery_snapshots(20), 0u);
    EXPECT_EQ(*store->prune_delivery_snapshots(18446744073709551615u), 0u);
    EXPECT_EQ(*store->prune_delivery_snapshots(0), 20u);
    EXPECT_TRUE(keys(5).empty());
}

TEST_F(DeliveryHistory, TtlPastI64IsRefusedAndNegativeStoredTtlFailsTheRead) {
    // One more than the largest signed 64-bit value.
    auto refused = store->save_delivery_snapshot(rec("x", 1, 9223372036854775808u));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ks::StorageErrorKind::Sqlite);
    EXPECT_EQ(value("SELECT COUNT(*) FROM delivery_queue"), "0");

    ASSERT_STORED(store->save_delivery_snapshot(rec("y", 1)));
    ASSERT_EQ(exec("UPDATE delivery_queue SET ttl_seconds = -1"), SQLITE_OK);
    auto read = store->delivery_snapshots(10);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), ks::StorageErrorKind::Sqlite);
}

}  // namespace
