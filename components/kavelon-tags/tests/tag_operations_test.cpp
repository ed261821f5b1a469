/*
 * Checks how tag changes run through the catalogue in memory, the backend that stores them and the
 * host that shows status texts and keeps photo keys. An operation changes the catalogue first and
 * then writes; a failed write is reported but does not undo the change. Several tests pin down how
 * ids are issued, since an id used twice would overwrite a stored tag or inherit its assignments.
 * The fake backend logs its calls, so the tests compare the exact writes and their order.
 */
#include "kavelon_tags/tag_operations.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace {

using kavelon_domain::PhotoId;
using kavelon_domain::Tag;
using kavelon_domain::TagId;
using kavelon_tags::TagOperations;
using tags_test::FakeHost;
using tags_test::FakeTagBackend;
using tags_test::photos;
using tags_test::tag;

constexpr kavelon_domain::TagColor kRed{229, 57, 53};
constexpr kavelon_domain::TagColor kGreen{67, 160, 71};

class TagOps : public tags_test::EnglishTest {
protected:
    // A fresh, empty backend is attached before each test, so the first tags made get tag-1, tag-2
    // and so on. Many expectations below name those ids directly.
    void SetUp() override {
        EnglishTest::SetUp();
        ops.attach_backend(backend);
    }
    Tag make(const char* name) {
        auto made = ops.create_tag(name, kRed);
        EXPECT_TRUE(made.has_value()) << name;
        return *made;
    }

    FakeHost host;
    std::shared_ptr<FakeTagBackend> backend = std::make_shared<FakeTagBackend>();
    TagOperations ops{host};
};

TEST_F(TagOps, AttachingFillsTheCatalogueFromTheStore) {
    auto stored = std::make_shared<FakeTagBackend>();
    // Travel has sort order 0 and Family 1, so Travel comes first although its id is higher.
    stored->rows = {{"tag-2", tag("tag-2", "Family", 1)}, {"tag-7", tag("tag-7", "Travel", 0)}};
    // tag-404 has no row, so its pair is dropped at load. It does not count for the next id
    // either: the highest row is tag-7, and the new tag becomes tag-8.
    stored->pairs = {{"p", "tag-2"}, {"p", "tag-7"}, {"q", "tag-404"}};
    ops.attach_backend(stored);
    EXPECT_EQ(ops.catalog().tags_by_order().front().name.text(), "Travel");
    EXPECT_EQ(ops.catalog().tags_for(PhotoId("p")).size(), 2u);
    EXPECT_FALSE(ops.catalog().carries(PhotoId("q"), TagId("tag-404")));
    EXPECT_EQ(ops.create_tag("New", kRed)->id.text(), "tag-8");
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(stored->calls.front(), "load");
}

// A view keeps what it derived from the catalogue until the revision
// moves: a catalogue loaded anew must never repeat an earlier revision.
TEST_F(TagOps, ACatalogueLoadedAnewNeverRepeatsARevision) {
    // Two creations move the revision forward before an empty store is attached. A reloaded
    // catalogue that counted from its start again would fall back to a number a view has already
    // seen.
    make("Family");
    make("Travel");
    const auto before = ops.catalog().revision();
    ops.attach_backend(std::make_shared<FakeTagBackend>());
    EXPECT_GT(ops.catalog().revision(), before);
}

// A stored tag dropped for its name keeps its row and its assignments in
// the store; reusing its id would hand them to a new tag at the next start.
TEST_F(TagOps, TheIdOfATagDroppedAtLoadIsNotReused) {
    auto stored = std::make_shared<FakeTagBackend>();
    // The two names differ only in case and so collide: tag-1 stays and tag-9 is dropped. Its id
    // still counts, so the next one is tag-10 and not tag-2.
    stored->rows = {{"tag-1", tag("tag-1", "Travel")}, {"tag-9", tag("tag-9", "TRAVEL")}};
    stored->pairs = {{"p", "tag-9"}};
    ops.attach_backend(stored);
    EXPECT_EQ(ops.catalog().size(), 1u);
    EXPECT_FALSE(ops.catalog().carries(PhotoId("p"), TagId("tag-9")));
    EXPECT_EQ(ops.create_tag("New", kRed)->id.text(), "tag-10");
}

TEST_F(TagOps, AFailedLoadKeepsTheCatalogueAndStillGuardsStoredIds) {
    const Tag kept = make("Kept");
    auto broken = std::make_shared<FakeTagBackend>();
    broken->rows = {{"tag-30", tag("tag-30", "Unreadable")}};
    broken->fail_load = "no such table: tags";
    // Kept was stored in the first backend, and the failed load must not replace the catalogue
    // with an empty one.
    ops.attach_backend(broken);
    EXPECT_EQ(host.status, "Failed to load tags: no such table: tags");
    EXPECT_EQ(ops.catalog().get(kept.id), kept);
    // The store can be read again, but its rows were not loaded. The next id still has to clear
    // tag-30, a row the catalogue knows nothing about.
    broken->fail_load.reset();
    // The store's rows that did not load must never be overwritten.
    EXPECT_EQ(ops.create_tag("Another", kRed)->id.text(), "tag-31");
}

TEST_F(TagOps, ADeletedIdIsNeverIssuedAgainAfterARestart) {
    make("One");
    const Tag two = make("Two");
    // This removes the row with the highest id, so the rows alone would suggest tag-2 again.
    // Getting tag-3 below requires the store to remember more than the rows it still has.
    ops.delete_tag(two.id);
    FakeHost later_host;
    TagOperations later{later_host};
    later.attach_backend(backend);  // the same store, a new run
    EXPECT_EQ(later.create_tag("Three", kRed)->id.text(), "tag-3");
}

TEST_F(TagOps, ARestoredBackupWithHigherIdsIsNeverOverwritten) {
    const Tag mine = make("Mine");
    // The database window put back a copy that holds tag-1 to tag-5.
    backend->rows.clear();
    // The rows are replaced behind the back of ops, whose catalogue still knows just tag-1.
    // create_tag therefore has to take the ids in the store into account each time, not just when
    // attaching, or it would issue tag-2 over a restored row.
    for (int i = 1; i <= 5; ++i) {
        const std::string id = "tag-" + std::to_string(i);
        backend->rows.insert_or_assign(id, tag(id.c_str(), ("Old " + id).c_str()));
    }
    const Tag made = *ops.create_tag("After restore", kRed);
    EXPECT_EQ(made.id.text(), "tag-6");
    EXPECT_EQ(backend->rows.at("tag-5").name.text(), "Old tag-5");
    EXPECT_NE(made.id, mine.id);
}

TEST_F(TagOps, ChangesAreWrittenOneTagAtATime) {
    const Tag a = make("A");
    const Tag b = make("B");
    const Tag c = make("C");
    // Creating the tags logged writes as well, so the log is emptied to leave the changes below on
    // their own.
    backend->calls.clear();
    ASSERT_TRUE(ops.rename_tag(a.id, "Alpha").has_value());
    ops.recolor_tag(b.id, kGreen);
    // An unknown id is ignored without a write, here and in the export call below.
    ops.recolor_tag(TagId("nope"), kGreen);
    ops.set_tag_exported(c.id, false);
    ops.set_tag_exported(TagId("nope"), false);
    ops.move_tag(a.id, 2);
    ops.move_tag_to(a.id, 2);  // already there: no write
    // The first three writes are the rename, the colour and the export flag. The last two, tag-3
    // and then tag-1, belong to the move of A to the end; tag-2 is not written again.
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"upsert tag-1", "upsert tag-2", "upsert tag-3",
                                                        "upsert tag-3", "upsert tag-1"}));
    EXPECT_EQ(backend->rows.at("tag-1").name.text(), "Alpha");
    EXPECT_EQ(backend->rows.at("tag-1").sort_order, 2u);
    EXPECT_EQ(backend->rows.at("tag-2").color, kGreen);
    EXPECT_FALSE(backend->rows.at("tag-3").exported);
    // Names are compared without regard to case, so "b" collides with B and the rename is refused
    // before it reaches the store.
    EXPECT_EQ(ops.rename_tag(a.id, "b").error(), kavelon_tags::TagError::duplicate_name());
    EXPECT_EQ(backend->calls.size(), 5u) << "a refused rename was written";
}

TEST_F(TagOps, DeletionGoesOnPastAFailedDeleteAndDropsUnusedFingerprints) {
    const Tag a = make("A");
    make("B");
    make("C");
    ops.assign(photos({"p", "q"}), std::vector<TagId>{a.id});
    backend->calls.clear();
    backend->fail_delete = "database is locked";
    ops.delete_tag(a.id);
    // The failed delete does not stop the rest: B and C are still written, the host still hears of
    // the deletion, and the catalogue loses the tag.
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"delete tag-1", "upsert tag-2", "upsert tag-3"}));
    EXPECT_EQ(host.status, "Failed to delete the tag: database is locked");
    EXPECT_EQ(host.deleted, std::vector<TagId>{a.id});
    ASSERT_FALSE(host.forgotten.empty());
    // p and q carried no other tag, so their photo keys are no longer needed.
    EXPECT_EQ(host.forgotten.back(), photos({"p", "q"}));
    EXPECT_FALSE(ops.catalog().get(a.id).has_value());
}

TEST_F(TagOps, SelectionTogglesAssignAllThenClearAll) {
    const Tag t = make("T");
    // b already carries the tag, which makes the selection mixed. The toggle then assigns to all
    // three in one call, b included, and just the second toggle, with all of them tagged, clears.
    ops.assign(photos({"b"}), std::vector<TagId>{t.id});
    backend->calls.clear();
    const std::set<PhotoId> checked{PhotoId("c"), PhotoId("a"), PhotoId("b")};
    const auto targets = TagOperations::tag_target_ids(checked, {});
    // The checked ids come from a set, so they are sorted whatever the order of clicks.
    EXPECT_EQ(targets, photos({"a", "b", "c"}));
    ops.toggle_tag_on_selection(t.id, targets);
    EXPECT_EQ(host.status, "Tag assigned: 3 frame(s)");
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"assign a,b,c tag-1"}));
    EXPECT_EQ(host.remembered.back(), targets);
    ops.toggle_tag_on_selection(t.id, targets);
    EXPECT_EQ(host.status, "Tag cleared: 3 frame(s)");
    EXPECT_TRUE(ops.catalog().assigned_photos().empty());
    EXPECT_EQ(host.forgotten.back(), targets);
    ops.toggle_tag_on_selection(t.id, {});
    EXPECT_EQ(host.status, "Select frames for the tag first.");
}

TEST_F(TagOps, TargetsFallBackToTheComparisonInItsOrder) {
    kavelon_domain::Selection selection;
    ASSERT_TRUE(selection.add(PhotoId("z")));
    ASSERT_TRUE(selection.add(PhotoId("a")));
    // With nothing checked, the targets come from the comparison in the order they were added, z
    // before a, unlike the sorted checked ids.
    EXPECT_EQ(TagOperations::tag_target_ids({}, selection), photos({"z", "a"}));
    EXPECT_TRUE(TagOperations::tag_target_ids({}, {}).empty());
}

TEST_F(TagOps, ATypedNameReusesTheTagOfTheSameKey) {
    const Tag italy = *ops.create_tag("Travel/Italy", kRed);
    backend->calls.clear();
    // Spaces around each segment and letter case do not count, so this text means Travel/Italy.
    // The existing tag is assigned and keeps its red; the green passed here is for new tags.
    ops.create_tag_on_frame(PhotoId("p"), "  travel /  ITALY ", kGreen);
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"assign p tag-1"}));
    EXPECT_EQ(ops.catalog().get(italy.id)->color, kRed);
    EXPECT_EQ(host.status, "Tag assigned to the frame.");
    backend->calls.clear();
    // Cleared so the next check proves that the text is reported again even though nothing had to
    // be written.
    host.status.clear();
    ops.create_tag_on_frame(PhotoId("p"), "Travel/Italy", kGreen);  // already carried
    EXPECT_TRUE(backend->calls.empty());
    EXPECT_EQ(host.status, "Tag assigned to the frame.");
    ops.create_tag_on_frame(PhotoId("p"), "   ", kGreen);
    EXPECT_EQ(host.status, "tag name must not be empty");
    ops.create_tag_on_frame(PhotoId("p"), "New/One", kGreen);
    const auto created = ops.catalog().find_by_name("new/one");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->color, kGreen);
    EXPECT_TRUE(ops.tag_assigned(PhotoId("p"), created->id));
}

// A write that fails leaves its failure text in the status line: the
// success text of the same operation must not hide it.
TEST_F(TagOps, AFailedWriteKeepsItsTextUntilTheNextTagChange) {
    const Tag t = make("T");
    backend->fail_assign = "disk I/O error";
    backend->fail_unassign = "disk I/O error";
    backend->fail_upsert = "disk I/O error";
    ops.toggle_tag_on(PhotoId("p"), t.id);
    EXPECT_EQ(host.status, "Failed to save the tag: disk I/O error");
    EXPECT_TRUE(ops.tag_assigned(PhotoId("p"), t.id)) << "the catalogue keeps the change";
    // p still carries the tag in the catalogue despite the failed save, so this second toggle
    // clears it and the failure text changes accordingly.
    ops.toggle_tag_on(PhotoId("p"), t.id);
    EXPECT_EQ(host.status, "Failed to clear the tag: disk I/O error");
    ops.toggle_tag_on_selection(t.id, photos({"a", "b"}));
    EXPECT_EQ(host.status, "Failed to save the tag: disk I/O error");
    ops.create_tag_on_frame(PhotoId("p"), "Fresh", kRed);
    EXPECT_EQ(host.status, "Failed to save the tag: disk I/O error");
    // The rename succeeds for the caller because the catalogue took it. The store keeps the old
    // name, as the row checked below shows.
    ASSERT_TRUE(ops.rename_tag(t.id, "Renamed").has_value());
    EXPECT_EQ(host.status, "Failed to save the tag: disk I/O error");
    EXPECT_EQ(backend->rows.at("tag-1").name.text(), "T");

    // Just the assign failure is lifted. The next change that writes cleanly puts its own text in
    // place of the old failure.
    backend->fail_assign.reset();
    ops.toggle_tag_on(PhotoId("q"), t.id);
    EXPECT_EQ(host.status, "Tag assigned to the frame.");
}

TEST_F(TagOps, WithoutABackendNothingIsWrittenAndNothingIsReported) {
    FakeHost bare_host;
    TagOperations bare{bare_host};
    const Tag t = *bare.create_tag("T", kRed);
    bare.toggle_tag_on(PhotoId("p"), t.id);
    // Exactly one status text: creating the tag reports nothing by itself, and the lack of a store
    // is not treated as a failure.
    EXPECT_EQ(bare_host.statuses, (std::vector<std::string>{"Tag assigned to the frame."}));
    EXPECT_EQ(bare_host.remembered.size(), 1u) << "photo keys are kept whatever the store";
    EXPECT_FALSE(bare.has_backend());
}

}  // namespace
