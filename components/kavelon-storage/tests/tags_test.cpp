/*
 * Exercises the store's tag calls: saving and deleting tags, assigning them to photos, and reading
 * everything back as one snapshot. A typical test writes through the store and checks the tables
 * with plain SQL, or damages rows with SQL and checks what the store then reports. Timestamps are
 * set back to 2001 by SQL where a test must tell a kept value from a rewritten one. The last test
 * covers the parsing of tag ids by itself.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "catalogue_fixture.hpp"
#include "kavelon_storage/sqlite.hpp"

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
using storage_test::CatalogueTest;

namespace {

kd::Tag tag(std::string id, std::string_view name, std::uint32_t order = 0, kd::TagColor color = {1, 2, 3},
            bool exported = true) {
    // The parse result is dereferenced unchecked, so the name must be one that TagName accepts. A
    // bad name has to be put into the table by SQL instead.
    return kd::Tag{kd::TagId(std::move(id)), *kd::TagName::parse(name), color, order, exported};
}

// The store's clock: time() reads a coarser one, which just after a second
// begins may still show the one before.
std::string now_text() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return *ks::sqlite::timestamp_to_text(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

// Adds short ways to build id lists and to read the assignment table. Photo ids are made straight
// from text, and the tests add no photo record before assigning tags to them.
class Tags : public CatalogueTest {
protected:
    std::vector<kd::PhotoId> photos(std::initializer_list<const char*> ids) {
        std::vector<kd::PhotoId> out;
        for (const char* id : ids) out.emplace_back(id);
        return out;
    }
    std::vector<kd::TagId> tag_ids(std::initializer_list<const char*> ids) {
        std::vector<kd::TagId> out;
        for (const char* id : ids) out.emplace_back(id);
        return out;
    }
    std::vector<std::string> assignments() {
        // Sorted by both columns, so the expected lists do not depend on insertion order.
        return rows("SELECT photo_id, tag_id FROM photo_tags ORDER BY 1, 2");
    }
};

TEST_F(Tags, EmptyCatalogueGivesEmptyLists) {
    auto snap = store->tag_snapshot_inner();
    ASSERT_STORED(snap);
    EXPECT_EQ(*snap, ks::TagSnapshot{});
}

// Order number comes first, then the normalized name: "A" sorts as "a", before "a2", and "z" comes
// last only because its order is 1. Assignments compare by bytes, so "p/B" (0x42) precedes "p/a"
// (0x61).
TEST_F(Tags, EqualOrdersSortByNormalizedNameAndAssignmentsByBytes) {
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "b", 0)));
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-2", "Ящик", 0)));
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-3", "A", 0)));
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-4", "first", 0)));
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-5", "z", 1)));
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-6", "a2", 0)));
    ASSERT_STORED(store->assign_tags_inner(photos({"p/b", "p/B", "p/a"}), tag_ids({"tag-5", "tag-1"})));

    auto snap = store->tag_snapshot_inner();
    ASSERT_STORED(snap);
    std::vector<std::string> names;
    for (const auto& t : snap->tags) names.push_back(t.name.text());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a2", "b", "first", "Ящик", "z"}));
    std::vector<std::string> pairs;
    for (const auto& [p, t] : snap->assignments) pairs.push_back(p.text() + "|" + t.text());
    EXPECT_EQ(pairs, (std::vector<std::string>{"p/B|tag-1", "p/B|tag-5", "p/a|tag-1", "p/a|tag-5",
                                               "p/b|tag-1", "p/b|tag-5"}));
    // The number comes from the id "tag-6", although that tag is second in the sorted list.
    EXPECT_EQ(snap->highest_tag_number, 6u);
}

TEST_F(Tags, UpsertUpdatesEveryFieldAndKeepsCreatedAt) {
    const std::string before = now_text();
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "Old", 0, {1, 2, 3}, true)));
    const std::string after = now_text();
    const std::string created = value("SELECT created_at FROM tags");
    // Timestamps of this fixed form sort as text in time order, so string comparison is enough to
    // bracket the write between the two clock readings.
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    EXPECT_EQ(created.size(), 20u);

    // Both saves could fall within the same second, which would hide a rewritten created_at. An
    // old date makes any rewrite visible.
    ASSERT_EQ(exec("UPDATE tags SET created_at = '2001-01-01T00:00:00Z'"), SQLITE_OK);
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "Новое/Имя", 7, {250, 0, 9}, false)));
    EXPECT_EQ(
        rows("SELECT id, name, name_normalized, color_r, color_g, color_b, sort_order, exported, created_at "
             "FROM tags"),
        std::vector<std::string>{"tag-1|Новое/Имя|новое/имя|250|0|9|7|0|2001-01-01T00:00:00Z"});
}

// The ids differ, so this is a second tag and not an update; the two spellings clash only after
// normalization to lower case.
TEST_F(Tags, DuplicateNormalizedNameIsRefusedAndWritesNothing) {
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "Семья")));
    auto dup = store->upsert_tag_inner(tag("tag-2", "СЕМЬЯ"));
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error().kind(), ks::StorageErrorKind::Sqlite);
    EXPECT_EQ(value("SELECT COUNT(*) FROM tags"), "1");
}

TEST_F(Tags, DeleteCascadesToAssignmentsAndUnknownIdSucceeds) {
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "a")));
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-2", "b")));
    ASSERT_STORED(store->assign_tags_inner(photos({"x", "y"}), tag_ids({"tag-1", "tag-2"})));
    // Four assignments exist here, two photos times two tags; deleting tag-1 must take exactly its
    // two along.
    ASSERT_STORED(store->delete_tag_inner(kd::TagId("tag-1")));
    ASSERT_STORED(store->delete_tag_inner(kd::TagId("tag-404")));
    EXPECT_EQ(assignments(), (std::vector<std::string>{"x|tag-2", "y|tag-2"}));
}

TEST_F(Tags, AssignSkipsUnknownTagsAndKeepsFirstAssignedAt) {
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "a")));
    ASSERT_STORED(store->assign_tags_inner(photos({"x"}), tag_ids({"tag-1", "tag-404"})));
    EXPECT_EQ(assignments(), std::vector<std::string>{"x|tag-1"});
    // Set back so that the repeated assignment of "x" below would show if it replaced the row,
    // while the new row for "y" gets the current time.
    ASSERT_EQ(exec("UPDATE photo_tags SET assigned_at = '2001-01-01T00:00:00Z'"), SQLITE_OK);
    ASSERT_STORED(store->assign_tags_inner(photos({"x", "y"}), tag_ids({"tag-1"})));
    EXPECT_EQ(value("SELECT assigned_at FROM photo_tags WHERE photo_id = 'x'"), "2001-01-01T00:00:00Z");
    // A text comparison: a full timestamp from 2026 is longer than this prefix and so sorts after
    // it.
    EXPECT_GE(value("SELECT assigned_at FROM photo_tags WHERE photo_id = 'y'"), "2026-");
}

// An empty list on either side means no pairs, not "all photos" or "all tags". The final call also
// names pairs that do not exist, which must not make it fail.
TEST_F(Tags, EmptyListsChangeNothing) {
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "a")));
    ASSERT_STORED(store->assign_tags_inner(photos({"x"}), tag_ids({"tag-1"})));
    ASSERT_STORED(store->assign_tags_inner({}, tag_ids({"tag-1"})));
    ASSERT_STORED(store->assign_tags_inner(photos({"y"}), {}));
    ASSERT_STORED(store->unassign_tags_inner({}, tag_ids({"tag-1"})));
    ASSERT_STORED(store->unassign_tags_inner(photos({"x"}), {}));
    EXPECT_EQ(assignments(), std::vector<std::string>{"x|tag-1"});
    ASSERT_STORED(store->unassign_tags_inner(photos({"x", "y"}), tag_ids({"tag-1", "tag-9"})));
    EXPECT_TRUE(assignments().empty());
}

TEST_F(Tags, FailingPairRollsTheWholeCallBack) {
    ASSERT_STORED(store->upsert_tag_inner(tag("tag-1", "a")));
    ASSERT_STORED(store->assign_tags_inner(photos({"keep"}), tag_ids({"tag-1"})));
    // RAISE(ABORT) undoes only the statement that hit it and leaves an enclosing transaction open.
    // Pairs written earlier in the same call therefore vanish only if the store itself rolls back.
    ASSERT_EQ(
        exec("CREATE TRIGGER fail_p2 BEFORE INSERT ON photo_tags WHEN NEW.photo_id = 'p2' BEGIN SELECT "
             "RAISE(ABORT, 'refused'); END;"
             "CREATE TRIGGER fail_del BEFORE DELETE ON photo_tags WHEN OLD.photo_id = 'keep' BEGIN SELECT "
             "RAISE(ABORT, 'refused'); END;"),
        SQLITE_OK);
    auto assigned = store->assign_tags_inner(photos({"p1", "p2", "p3"}), tag_ids({"tag-1"}));
    ASSERT_FALSE(assigned.has_value());
    EXPECT_EQ(assigned.error().display(), "ошибка SQLite: refused");
    // "p1" comes before the refused "p2" in the list, so its absence shows that the pairs before
    // the failure are undone too.
    EXPECT_EQ(assignments(), std::vector<std::string>{"keep|tag-1"});

    // Only the insert trigger goes. The delete trigger stays for the unassign call below, where
    // "p1" must survive because "keep" is refused.
    ASSERT_EQ(exec("DROP TRIGGER fail_p2"), SQLITE_OK);
    ASSERT_STORED(store->assign_tags_inner(photos({"p1"}), tag_ids({"tag-1"})));
    EXPECT_FALSE(store->unassign_tags_inner(photos({"p1", "keep"}), tag_ids({"tag-1"})).has_value());
    EXPECT_EQ(assignments(), (std::vector<std::string>{"keep|tag-1", "p1|tag-1"}));
    // The connection is usable again: nothing was left open.
    ASSERT_STORED(store->assign_tags_inner(photos({"p9"}), tag_ids({"tag-1"})));
}

struct BadRow {
    const char* assignment;  // SET clause applied to a good row
    const char* message;     // "" when the row still reads
};

TEST_F(Tags, StoredRowsOutOfRangeFailTheReadWithTheFirstMessage) {
    const std::string prefix = "ошибка SQLite: Conversion error from type Text at index: 0, ";
    // The limits are those of an unsigned 32-bit order and a 0 to 255 colour: 4294967295 reads,
    // 4294967296 does not. With two bad colours, the green -1 is reported before the blue 256. An
    // exported value of 2 simply reads as true.
    const BadRow cases[] = {
        {"exported = 2", ""},
        {"sort_order = 4294967295", ""},
        {"sort_order = -1", "некорректный порядок тега в кэше: -1"},
        {"sort_order = 4294967296", "некорректный порядок тега в кэше: 4294967296"},
        {"color_r = 300", "некорректный цвет тега в кэше: 300"},
        {"color_g = -1, color_b = 256", "некорректный цвет тега в кэше: -1"},
        {"name = ''", "некорректное имя тега в кэше: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Each case starts from a fresh good row, because the UPDATE below has no WHERE and would
        // otherwise add to the damage of the case before.
        ASSERT_EQ(exec("DELETE FROM tags"), SQLITE_OK);
        ASSERT_STORED(store->upsert_tag_inner(tag("tag-7", "a")));
        ASSERT_EQ(exec(std::string("UPDATE tags SET ") + c.assignment), SQLITE_OK);
        auto snap = store->tag_snapshot_inner();
        if (*c.message == '\0') {
            ASSERT_STORED(snap);
            ASSERT_EQ(snap->tags.size(), 1u);
            EXPECT_TRUE(snap->tags[0].exported);
            continue;
        }
        ASSERT_FALSE(snap.has_value());
        EXPECT_TRUE(snap.error().display().starts_with(prefix + c.message)) << snap.error().display();
    }
}

// The highest number is taken from the ids alone, so one undecodable row cannot hide a number
// already in use. Here tag-40 has a colour of 999: the snapshot fails, yet 40 is still reported.
TEST_F(Tags, HighestTagNumberCountsRowsThatFailToDecode) {
    for (const char* id :
         {"tag-3", "tag-12", "tag-+20", "tag-x", "mine", "tag-", "tag-99999999999999999999"}) {
        // Written by SQL because these rows leave created_at empty and use ids of odd shapes. The
        // order and exported columns are left to their defaults.
        ASSERT_EQ(exec(fmt::format("INSERT INTO tags (id, name, name_normalized, color_r, color_g, color_b, "
                                   "created_at) VALUES ('{0}', '{0}', '{0}', 1, 1, 1, '')",
                                   id)),
                  SQLITE_OK);
    }
    ASSERT_EQ(
        exec("INSERT INTO tags (id, name, name_normalized, color_r, color_g, color_b, created_at) VALUES "
             "('tag-40', 'bad', 'bad', 999, 1, 1, '')"),
        SQLITE_OK);
    EXPECT_FALSE(store->tag_snapshot_inner().has_value());
    auto highest = store->highest_tag_number();
    ASSERT_STORED(highest);
    EXPECT_EQ(*highest, 40u);

    ASSERT_EQ(exec("DELETE FROM tags WHERE id = 'tag-40'"), SQLITE_OK);
    auto snap = store->tag_snapshot_inner();
    ASSERT_STORED(snap);
    // With tag-40 gone, "tag-+20" counts as 20 and beats 12 and 3. The twenty-digit id does not
    // fit 64 bits and is ignored, not clamped.
    EXPECT_EQ(snap->highest_tag_number, 20u);
}

// The prefix is case-sensitive, and everything after it must be a number, with one plus sign or
// leading zeros allowed. The largest accepted value is 2^64 - 1; one more gives nullopt instead of
// wrapping to 0.
TEST(TagIdNumber, AcceptsOnlyCounterIds) {
    EXPECT_EQ(ks::tag_id_number("tag-1"), 1u);
    EXPECT_EQ(ks::tag_id_number("tag-+7"), 7u);
    EXPECT_EQ(ks::tag_id_number("tag-007"), 7u);
    EXPECT_EQ(ks::tag_id_number("tag-18446744073709551615"), 18446744073709551615u);
    for (const char* bad :
         {"tag-", "tag-+", "tag--1", "tag-1a", "tag- 1", "Tag-1", "tag-18446744073709551616", "x"}) {
        EXPECT_EQ(ks::tag_id_number(bad), std::nullopt) << bad;
    }
}

}  // namespace
