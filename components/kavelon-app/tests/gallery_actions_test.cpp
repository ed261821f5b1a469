// The cells' requests applied by the application after the grid, in their
// fixed order.

#include <gtest/gtest.h>

#include "gallery_support.hpp"
#include "kavelon_app/gallery/gallery_actions.hpp"

namespace {

using app_test::make_gallery;
using app_test::photo_ids;
using kavelon_app::GalleryActions;
using kavelon_domain::PhotoId;
using kavelon_domain::TagId;

// A tag store whose assignment writes can be refused.
class RefusingTags final : public kavelon_tags::TagBackend {
public:
    // load() returns a copy of this, so a tag has to be pushed here before the backend is attached
    // to be part of what is loaded.
    kavelon_tags::StoredTags stored;
    // While set, assign() returns this text as its error; load() and the other writes still
    // succeed.
    std::optional<std::string> fail_assign;
    // Photo ids in the order assign() received them. The list grows across calls, so a test clears
    // it before checking the next drop.
    std::vector<std::string> assigned;

    std::expected<kavelon_tags::StoredTags, std::string> load() override { return stored; }
    std::expected<void, std::string> upsert_tag(const kavelon_domain::Tag&) override { return {}; }
    std::expected<void, std::string> delete_tag(const TagId&) override { return {}; }
    // The refusal comes before the recording, so a refused write leaves assigned untouched. The
    // tag ids are not recorded, only the photos.
    std::expected<void, std::string> assign(std::span<const PhotoId> photos, std::span<const TagId>) override {
        if (fail_assign) return std::unexpected(*fail_assign);
        for (const auto& p : photos) assigned.push_back(p.text());
        return {};
    }
    std::expected<void, std::string> unassign(std::span<const PhotoId>, std::span<const TagId>) override {
        return {};
    }
    std::expected<std::uint64_t, std::string> highest_tag_number() override { return 1; }
};

// Five frames a..e in gallery order; "b" and "d" are hidden by the search "keep".
class GalleryActionsTest : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->gallery.gallery = make_gallery({{"a", "a keep"}, {"b"}, {"c", "c keep"}, {"d"}, {"e", "e keep"}});
        tags->stored.tags.push_back(
            kavelon_domain::Tag{TagId("tag-1"), *kavelon_domain::TagName::parse("Keep"), {}, 0, true});
        app->catalogue.tags.attach_backend(tags);
        app->catalogue.marks.attach_store(marks);
    }
    void apply(const GalleryActions& a) { app->apply_gallery_actions(ui, a); }
    // Only builds the request; nothing changes until it goes through apply(), so a test can add a
    // mark, pick or open to the same request first.
    GalleryActions click(const char* id, bool range = false, bool additive = false) {
        GalleryActions a;
        a.clicked = PhotoId(id);
        a.range = range;
        a.additive = additive;
        return a;
    }
    // The order is part of what the tests compare: frames appear as they were checked, not sorted.
    std::vector<PhotoId> checked() const { return app->selection.checked; }
    // Copies the queue's ids into a vector so that they can be compared in queue order with
    // photo_ids().
    std::vector<PhotoId> marked() const {
        const auto ids = app->catalogue.marks.panel().queue.ids();
        return {ids.begin(), ids.end()};
    }

    // Shared with the application, which writes through it while the test keeps this handle to set
    // failures and read what arrived.
    std::shared_ptr<RefusingTags> tags = std::make_shared<RefusingTags>();
    std::shared_ptr<app_test::JournalMarks> marks = std::make_shared<app_test::JournalMarks>(journal);
};

TEST_F(GalleryActionsTest, ClicksMoveTheActiveFrameAndChecksFollowTheModifiers) {
    // Besides checking "c", this click leaves the anchor on it, which the next range click needs.
    apply(click("c", true));
    EXPECT_EQ(checked(), photo_ids({"c"})) << "a range without an anchor is the frame itself";
    EXPECT_EQ(app->selection.active, 2u);
    // The anchor is "c" at 2 and the click is on "a" at 0, so the run is turned round and covers 0
    // to 2.
    apply(click("a", true));
    EXPECT_EQ(checked(), photo_ids({"a", "b", "c"})) << "the run in visible order, whichever comes first";
    apply(click("e", false, true));
    EXPECT_EQ(checked(), photo_ids({"a", "b", "c", "e"}));
    apply(click("b", false, true));
    EXPECT_EQ(checked(), photo_ids({"a", "c", "e"})) << "Ctrl-click unchecks";
    EXPECT_EQ(app->selection.mark_anchor, 1u) << "and moves the anchor";
    // The range starts at "b" (1), although "b" was just unchecked, and ends at "d" (3). It
    // replaces the earlier a, c, e instead of adding to them.
    apply(click("d", true));
    EXPECT_EQ(checked(), photo_ids({"b", "c", "d"}));
    apply(click("a"));
    EXPECT_TRUE(checked().empty()) << "a plain click clears the checks";
    EXPECT_EQ(app->selection.mark_anchor, 0u);
    EXPECT_EQ(app->selection.active, 0u);
}

TEST_F(GalleryActionsTest, ARangeRunsThroughTheVisibleOrderOnly) {
    // Only a, c and e stay visible, but the active index and the anchor still count positions in
    // the whole gallery.
    app->gallery.search.name = "keep";
    apply(click("a"));
    apply(click("e", true));
    EXPECT_EQ(checked(), photo_ids({"a", "c", "e"}));
    // "b" is at gallery index 1, so that is the active index even though the search hides the
    // frame.
    apply(click("b", true));
    EXPECT_EQ(checked(), photo_ids({"a", "c", "e"})) << "a hidden frame starts no range";
    EXPECT_EQ(app->selection.active, 1u) << "but it is the active frame";
}

TEST_F(GalleryActionsTest, MarksAndTagsActOnAllCheckedFramesWhenTheFrameIsOne) {
    // The request below names only "d", but "d" is one of the checked frames, so the mark spreads
    // to "b" as well.
    app->selection.check_only(photo_ids({"b", "d"}));
    GalleryActions mark;
    mark.toggle_mark = PhotoId("d");
    apply(mark);
    EXPECT_EQ(marked(), photo_ids({"b", "d"}));
    // "a" is not checked, so it alone joins the queue, behind the two frames already there.
    mark.toggle_mark = PhotoId("a");
    apply(mark);
    EXPECT_EQ(marked(), photo_ids({"b", "d", "a"})) << "a frame outside the checks alone";

    GalleryActions drop;
    drop.assign_tag = kavelon_app::PhotoTag{PhotoId("d"), TagId("tag-1")};
    apply(drop);
    EXPECT_EQ(tags->assigned, (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(app->chrome.status, "Tag assigned: 2 frame(s)");

    tags->assigned.clear();
    // The checks on b and d still stand. The next drop lands on "c", which is not among them but
    // is in the comparison, so a and c receive the tag.
    app->selection.comparison.add(PhotoId("a"));
    app->selection.comparison.add(PhotoId("c"));
    drop.assign_tag->photo = PhotoId("c");
    apply(drop);
    EXPECT_EQ(tags->assigned, (std::vector<std::string>{"a", "c"})) << "the comparison selection, in its order";

    tags->assigned.clear();
    drop.assign_tag->photo = PhotoId("e");
    apply(drop);
    EXPECT_EQ(tags->assigned, (std::vector<std::string>{"e"})) << "neither checked nor picked: the frame alone";
    EXPECT_EQ(app->chrome.status, "Tag assigned: 1 frame(s)");
}

TEST_F(GalleryActionsTest, ARefusedTagWriteIsNotReportedAsDone) {
    // Set after SetUp has attached the backend, so only the assignment fails.
    tags->fail_assign = "disk full";
    GalleryActions drop;
    drop.assign_tag = kavelon_app::PhotoTag{PhotoId("a"), TagId("tag-1")};
    apply(drop);
    EXPECT_EQ(app->chrome.status, "Failed to save the tag: disk full");
    // The assignment stays in the catalogue after the refused write, so the status text is what
    // tells the user that it was not saved.
    EXPECT_TRUE(app->catalogue.tags.tag_assigned(PhotoId("a"), TagId("tag-1"))) << "kept in memory";
}

TEST_F(GalleryActionsTest, RequestsApplyInTheirFixedOrder) {
    // The click checks "a" before the mark acts, so both checked frames are marked.
    app->selection.check_only(photo_ids({"b"}));
    // The click adds "a" to the checked "b". Were the mark applied first, only "b" would be
    // queued.
    GalleryActions a = click("a", false, true);
    a.toggle_mark = PhotoId("b");
    apply(a);
    EXPECT_EQ(marked(), photo_ids({"b", "a"}));

    // The pick lands before the selection is cleared, and the active frame
    // is the picked one.
    GalleryActions b = click("c");
    // The click makes "c" (2) active and the pick then moves that to "d" (3). Clearing empties the
    // comparison but leaves the active index at 3.
    b.pick = PhotoId("d");
    b.clear_selection = true;
    apply(b);
    EXPECT_TRUE(app->selection.comparison.empty());
    EXPECT_EQ(app->selection.active, 3u);
    EXPECT_EQ(app->chrome.status, "Comparison selection reset.");

    // Picked first, the frame then opens into the comparison, not the viewer.
    GalleryActions c;
    c.pick = PhotoId("e");
    // Were the frame opened before it was picked, it would go to the viewer and open_index would
    // hold 4.
    c.open = PhotoId("e");
    apply(c);
    EXPECT_TRUE(app->selection.comparison.contains(PhotoId("e")));
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_EQ(app->selection.active, 4u);
}

TEST_F(GalleryActionsTest, CompareAndOpeningAPickedFrameStartTheComparison) {
    app->selection.comparison.add(PhotoId("a"));
    app->selection.comparison.add(PhotoId("c"));
    GalleryActions compare;
    compare.compare = true;
    apply(compare);
    EXPECT_EQ(app->compare.started, 1u);
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Comparing);

    // Put back by hand so that the second start also begins in the gallery; started keeps
    // counting, hence 2 below.
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    GalleryActions open;
    open.open = PhotoId("c");
    apply(open);
    EXPECT_EQ(app->compare.started, 2u) << "a picked frame opens into the comparison";
    EXPECT_FALSE(app->viewer.open_index);
}

TEST_F(GalleryActionsTest, OpeningAFrameOutsideTheSelectionShowsItInTheViewer) {
    app->selection.comparison.add(PhotoId("a"));
    GalleryActions open;
    open.open = PhotoId("c");
    apply(open);
    EXPECT_EQ(app->viewer.open_index, 2u);
    EXPECT_EQ(app->selection.active, 2u);
}

TEST_F(GalleryActionsTest, CopiedTextsReachTheClipboardAndSaySo) {
    GalleryActions copy;
    copy.copy_text = "a keep";
    apply(copy);
    // Only the second copy's status is checked: kind 1 gives the wording for a full path.
    copy.copy_text = "/photos/a keep";
    copy.copy_kind = 1;
    apply(copy);
    EXPECT_EQ(ui.copied_texts(), (std::vector<std::string>{"a keep", "/photos/a keep"}));
    EXPECT_EQ(app->chrome.status, "Full path copied to the clipboard");
}

TEST_F(GalleryActionsTest, MenuTagRequestsGoToTheTagOperations) {
    GalleryActions toggle;
    toggle.toggle_tags = kavelon_app::PhotoTag{PhotoId("b"), TagId("tag-1")};
    apply(toggle);
    EXPECT_TRUE(app->catalogue.tags.tag_assigned(PhotoId("b"), TagId("tag-1")));
    // The same request sent again takes the tag off, since it toggles instead of assigning.
    apply(toggle);
    EXPECT_FALSE(app->catalogue.tags.tag_assigned(PhotoId("b"), TagId("tag-1")));

    GalleryActions create;
    // One request both creates the tag and assigns it to "c". The new id is not known beforehand,
    // so the tag is looked up by name.
    create.create_tag = kavelon_app::CreateTagRequest{PhotoId("c"), "Sunset", {229, 57, 53}};
    apply(create);
    const auto made = app->catalogue.tags.catalog().find_by_name("Sunset");
    // An assertion, not an expectation, because the lines below dereference made.
    ASSERT_TRUE(made);
    EXPECT_EQ(made->color, (kavelon_domain::TagColor{229, 57, 53}));
    EXPECT_TRUE(app->catalogue.tags.tag_assigned(PhotoId("c"), made->id));
}

}  // namespace
