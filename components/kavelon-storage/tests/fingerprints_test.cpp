/*
 * Exercises the fingerprints kept per photo and the move of a photo's tags, edits and fingerprint
 * from one id to another. The helpers put rows straight into the tables with marks that tell which
 * photo they came from, the store does the move, and everything() dumps the three tables so that a
 * result is compared as a whole. Batches are expected to take effect entirely or not at all.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.hpp"

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
using storage_test::CatalogueTest;
using Entry = ks::SqliteLocalStore::FingerprintEntry;
using Pair = ks::SqliteLocalStore::RekeyPair;

namespace {

Entry entry(const char* id, std::uint64_t size, std::int64_t modified = 5, std::string name = "n.jpg") {
    return {kd::PhotoId(id), kd::MediaFingerprint{size, modified, std::move(name)}};
}

class Fingerprints : public CatalogueTest {
protected:
    void SetUp() override {
        // photo_tags refers to tags by foreign key, so the tags that tag() assigns have to exist
        // first.
        CatalogueTest::SetUp();
        ASSERT_EQ(
            exec("INSERT INTO tags (id, name, name_normalized, color_r, color_g, color_b, created_at) VALUES "
                 "('t1', 't1', 't1', 0, 0, 0, ''), ('t2', 't2', 't2', 0, 0, 0, ''), "
                 "('t3', 't3', 't3', 0, 0, 0, '')"),
            SQLITE_OK);
    }
    // Values are pasted between single quotes, so they must not contain one. `at` marks a row,
    // which shows whose assignment survived a merge.
    void tag(const char* photo, const char* tag, const char* at = "T0") {
        ASSERT_EQ(exec(fmt::format("INSERT INTO photo_tags VALUES ('{}', '{}', '{}')", photo, tag, at)),
                  SQLITE_OK);
    }
    void edit(const char* photo, const char* json) {
        // The photo id is written into the version and time columns too; after a move from a to c
        // the row still reads v-a and U-a.
        ASSERT_EQ(
            exec(fmt::format("INSERT INTO photo_edits VALUES ('{0}', '{1}', 'v-{0}', 'U-{0}')", photo, json)),
            SQLITE_OK);
    }
    std::vector<std::string> everything() {
        std::vector<std::string> out;
        for (auto& r : rows("SELECT photo_id, tag_id, assigned_at FROM photo_tags ORDER BY 1, 2"))
            out.push_back("T " + r);
        for (auto& r : rows("SELECT * FROM photo_edits ORDER BY 1")) out.push_back("E " + r);
        for (auto& r : rows("SELECT * FROM photo_fingerprint ORDER BY 1")) out.push_back("F " + r);
        return out;
    }
};

TEST_F(Fingerprints, RememberReplacesAndReadsInIdOrderWithFullU64Range) {
    const std::uint64_t max = 9223372036854775807u;
    // b comes twice in one batch and the later entry wins. The size of a is the largest that fits
    // a signed 64-bit column.
    const std::vector<Entry> first = {entry("b", 1), entry("a", max, -3, "Ё.png"),
                                      entry("b", 2, 9, "second")};
    ASSERT_STORED(store->remember_fingerprints(first));
    auto read = store->fingerprints();
    ASSERT_STORED(read);
    EXPECT_EQ(*read, (std::vector<Entry>{entry("a", max, -3, "Ё.png"), entry("b", 2, 9, "second")}));

    // zz was never stored; forgetting it is no error.
    ASSERT_STORED(store->forget_fingerprints(std::vector<kd::PhotoId>{kd::PhotoId("a"), kd::PhotoId("zz")}));
    EXPECT_EQ(*store->fingerprints(), std::vector<Entry>{entry("b", 2, 9, "second")});
}

TEST_F(Fingerprints, SizePastI64FailsTheWholeBatchAndNegativeStoredSizeFailsTheRead) {
    // a is valid and comes first, so the count of 0 shows that it was not kept when b failed.
    auto refused =
        store->remember_fingerprints(std::vector<Entry>{entry("a", 1), entry("b", 9223372036854775808u)});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ks::StorageErrorKind::Sqlite);
    EXPECT_EQ(value("SELECT COUNT(*) FROM photo_fingerprint"), "0");

    ASSERT_EQ(exec("INSERT INTO photo_fingerprint VALUES ('a', 1, 0, 'x'), ('b', -1, 0, 'y')"), SQLITE_OK);
    auto read = store->fingerprints();
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), ks::StorageErrorKind::Sqlite);
}

TEST_F(Fingerprints, EmptyListsSucceedWithoutTheLock) {
    // A held lock would deadlock a call that took it.
    auto held = store->connection();
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(store->remember_fingerprints({}).has_value());
    EXPECT_TRUE(store->forget_fingerprints({}).has_value());
    EXPECT_TRUE(store->rekey_photos({}).has_value());
}

TEST_F(Fingerprints, RekeyMergesWhatTheNewIdHasAndTakesTheRest) {
    tag("old", "t1", "old-t1");
    tag("old", "t2", "old-t2");
    tag("new", "t2", "new-t2");
    edit("old", "{}");
    edit("new", "{\"new\":1}");
    ASSERT_STORED(store->remember_fingerprints(std::vector<Entry>{entry("old", 10)}));
    tag("same", "t3");
    edit("same", "{}");

    // t2 is on both ids and keeps the row of new, t1 moves over with its old time, and the edit of
    // new wins over that of old. A pair with equal ids must not lose its rows by deleting the
    // source after the copy, and ghost has nothing to move.
    ASSERT_STORED(store->rekey_photos(std::vector<Pair>{{kd::PhotoId("old"), kd::PhotoId("new")},
                                                        {kd::PhotoId("same"), kd::PhotoId("same")},
                                                        {kd::PhotoId("ghost"), kd::PhotoId("new")}}));
    EXPECT_EQ(everything(), (std::vector<std::string>{"T new|t1|old-t1", "T new|t2|new-t2", "T same|t3|T0",
                                                      "E new|{\"new\":1}|v-new|U-new",
                                                      "E same|{}|v-same|U-same", "F new|10|5|n.jpg"}));
}

TEST_F(Fingerprints, RekeyChainMovesEverythingToTheLastId) {
    tag("a", "t1");
    tag("b", "t2");
    edit("a", "{}");
    ASSERT_STORED(store->remember_fingerprints(std::vector<Entry>{entry("b", 7)}));
    // Pairs apply in list order, each seeing the result of the one before: the first brings t1 and
    // the edit to b, the second takes them on to c with t2 and the fingerprint.
    ASSERT_STORED(store->rekey_photos(
        std::vector<Pair>{{kd::PhotoId("a"), kd::PhotoId("b")}, {kd::PhotoId("b"), kd::PhotoId("c")}}));
    EXPECT_EQ(everything(),
              (std::vector<std::string>{"T c|t1|T0", "T c|t2|T0", "E c|{}|v-a|U-a", "F c|7|5|n.jpg"}));
}

TEST_F(Fingerprints, FailureInTheThirdPairLeavesTheFirstTwoUnmoved) {
    for (const char* p : {"a1", "b1", "c1"}) {
        tag(p, "t1");
        edit(p, "{}");
    }
    ASSERT_STORED(
        store->remember_fingerprints(std::vector<Entry>{entry("a1", 1), entry("b1", 2), entry("c1", 3)}));
    const auto before = everything();
    // The fifth statement (fingerprint copy) of the third pair fails.
    ASSERT_EQ(
        exec("CREATE TRIGGER no_c2 BEFORE INSERT ON photo_fingerprint WHEN NEW.photo_id = 'c2' BEGIN SELECT "
             "RAISE(ABORT, 'refused'); END;"),
        SQLITE_OK);
    auto moved = store->rekey_photos(std::vector<Pair>{{kd::PhotoId("a1"), kd::PhotoId("a2")},
                                                       {kd::PhotoId("b1"), kd::PhotoId("b2")},
                                                       {kd::PhotoId("c1"), kd::PhotoId("c2")}});
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().display(), "ошибка SQLite: refused");
    // The first two pairs had already gone through when the trigger fired, so this holds only if
    // the whole list shares one transaction.
    EXPECT_EQ(everything(), before);
}

}  // namespace
