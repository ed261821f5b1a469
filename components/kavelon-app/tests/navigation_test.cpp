/*
 * Checks how the active frame, the open viewer and the visible order depend on each other. The
 * tests set the selection, filters, marks or viewer index directly on the app, then call a move or
 * read visible_indices(). Positions are indices into the whole gallery, not into the filtered
 * order, so a step under a search can skip numbers. The order is derived from all those inputs,
 * which is why one test changes them in turn against the per-frame cache.
 */
#include <gtest/gtest.h>

#include "gallery_support.hpp"

namespace {

using app_test::make_gallery;
using app_test::photo_ids;
using kavelon_domain::PhotoId;

// Five frames; "b" and "d" are found by the search "keep".
class Navigation : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Indices in the tests follow this list: 0 is "a" and 4 is "e". Only "b" and "d" carry a
        // second string with the searched word.
        app->gallery.gallery = make_gallery({{"a"}, {"b", "b keep"}, {"c"}, {"d", "d keep"}, {"e"}});
    }
    // Only sets the filter text; the next call that needs the visible order picks it up.
    void search(const char* name) { app->gallery.search.name = name; }
};

// One row: the active index before, the offset asked for, then the expected index and return
// value.
struct MoveCase {
    const char* name;
    std::optional<std::size_t> active;
    std::int64_t offset;
    std::optional<std::size_t> after;
    // True when the index changed, even if the offset was cut short: 1 + 100 ends at 4 and counts
    // as moved, 4 + 1 stays at 4 and does not.
    bool moved;
};

TEST_F(Navigation, TheActiveFrameMovesWithinTheVisibleOrderAndStopsAtItsEnds) {
    // The two extremes would overflow a plain signed sum such as 2 + INT64_MAX, so the move has to
    // clamp without one. The last two rows ignore the offset: without a valid start the result is
    // 0, not 3.
    const MoveCase cases[] = {
        {"one on", 1, 1, 2, true},
        {"back at the first", 0, -1, 0, false},
        {"on at the last", 4, 1, 4, false},
        {"far past the end", 1, 100, 4, true},
        {"far before the start", 3, -100, 0, true},
        {"the type's extremes", 2, INT64_MAX, 4, true},
        {"and the other one", 2, INT64_MIN, 0, true},
        {"no active frame", std::nullopt, 3, 0, true},
        {"an active frame out of range", 99, -1, 0, true},
    };
    for (const auto& c : cases) {
        app->selection.active = c.active;
        EXPECT_EQ(app->move_active_by(c.offset), c.moved) << c.name;
        EXPECT_EQ(app->selection.active, c.after) << c.name;
    }
}

TEST_F(Navigation, AHiddenActiveFrameRestartsAtTheFirstVisibleOne) {
    search("keep");
    app->selection.active = 2;  // "c" is not found
    EXPECT_TRUE(app->move_active_by(1));
    // The visible order is {1, 3}. The step is not counted from the hidden index 2, which would
    // give 3; it is spent on returning to the first visible frame.
    EXPECT_EQ(app->selection.active, 1u);
    // From a visible frame the step follows the order, from 1 straight to 3.
    EXPECT_TRUE(app->move_active_by(1));
    EXPECT_EQ(app->selection.active, 3u);
    // False jumps to the first visible frame, true to the last.
    app->jump_active(false);
    EXPECT_EQ(app->selection.active, 1u);
    app->jump_active(true);
    EXPECT_EQ(app->selection.active, 3u);
}

TEST_F(Navigation, AnEmptyOrderMovesNothing) {
    search("nothing matches");
    app->selection.active = 2;
    EXPECT_FALSE(app->move_active_by(1));
    app->jump_active(true);
    // With nowhere to go the old index stays, although its frame is hidden.
    EXPECT_EQ(app->selection.active, 2u);
    app->viewer.open_index = 2;  // the viewer frame stays visible
    search("nothing");
    app->gallery.ui.edited = kavelon_settings::EditedFilter::Edited;  // ...unless the edited filter drops it
    // With an empty order neither paging nor jumping may close the viewer or change its index.
    app->page_lightbox(true);
    app->jump_lightbox(false);
    EXPECT_EQ(app->viewer.open_index, 2u);
    // Having no gallery at all is a separate case from an empty order: the index 2 is still set,
    // yet no frame id may come back.
    app->gallery.gallery.reset();
    EXPECT_TRUE(app->visible_indices().empty());
    EXPECT_FALSE(app->move_active_by(1));
    EXPECT_FALSE(app->lightbox_id());
}

TEST_F(Navigation, TheViewerPagesWithoutWrappingAndKeepsItsFrameVisibleUnderASearch) {
    app->page_lightbox(true);
    app->jump_lightbox(true);
    EXPECT_FALSE(app->viewer.open_index) << "a closed viewer does not open";
    search("keep");
    app->viewer.open_index = 2;  // "c", kept visible as the viewer frame
    EXPECT_EQ(app->lightbox_id(), PhotoId("c"));
    // While "c" is open the order is {1, 2, 3}, so forward from 2 gives 3.
    app->page_lightbox(true);
    EXPECT_EQ(app->viewer.open_index, 3u);
    app->page_lightbox(true);
    EXPECT_EQ(app->viewer.open_index, 3u) << "no wrap at the last frame";
    // Now that 3 is open, the order is {1, 3}, and back from 3 skips 2.
    app->page_lightbox(false);
    EXPECT_EQ(app->viewer.open_index, 1u) << "c left the order with the viewer";
    app->page_lightbox(false);
    EXPECT_EQ(app->viewer.open_index, 1u);
    app->jump_lightbox(true);
    EXPECT_EQ(app->viewer.open_index, 3u);
    // The gallery has five frames, so 7 must give no id instead of reading past the end.
    app->viewer.open_index = 7;
    EXPECT_FALSE(app->lightbox_id());
}

TEST_F(Navigation, HiddenMarkedFramesStayReachableInTheOpenViewer) {
    app->chrome.general.hide_rejected = true;
    app->catalogue.marks.panel().queue = kavelon_domain::DeletionQueue(photo_ids({"b", "c"}));
    EXPECT_EQ(app_test::ids_at(*app->gallery.gallery, app->visible_indices()),
              (std::vector<std::string>{"a", "d", "e"}));
    app->viewer.open_index = 0;
    // The marked "b" and "c" are missing from the order above, yet paging from 0 visits 1 and then
    // 2: an open viewer brings marked frames back.
    app->page_lightbox(true);
    EXPECT_EQ(app->viewer.open_index, 1u);
    app->page_lightbox(true);
    EXPECT_EQ(app->viewer.open_index, 2u);
}

TEST_F(Navigation, TheTagFilterFollowsEveryChangeOfTheCatalogue) {
    app->catalogue.tags.attach_backend(app_test::tagged_store({"b", "d"}));
    app->windows.tag_window.selected = {kavelon_domain::TagId("tag-1")};
    EXPECT_EQ(app_test::ids_at(*app->gallery.gallery, app->visible_indices()),
              (std::vector<std::string>{"b", "d"}));
    const PhotoId e("e");
    // The span views the single local id without a container; `e` has to live until the call
    // returns.
    app->catalogue.tags.assign(std::span(&e, 1), std::vector{kavelon_domain::TagId("tag-1")});
    EXPECT_EQ(app_test::ids_at(*app->gallery.gallery, app->visible_indices()),
              (std::vector<std::string>{"b", "d", "e"}));
    // Were the deleted tag left selected, the filter would go on asking for a tag that no photo
    // has; instead all five frames return.
    app->catalogue.tags.delete_tag(kavelon_domain::TagId("tag-1"));
    EXPECT_TRUE(app->windows.tag_window.selected.empty()) << "a deleted tag leaves the filter";
    EXPECT_EQ(app->visible_indices().size(), 5u);
}

TEST_F(Navigation, WithinAFrameTheOrderIsComputedOnceAndFollowsEveryChangeOfItsInputs) {
    app->catalogue.tags.attach_backend(app_test::tagged_store({"b", "d"}));
    auto& cache = app->gallery.visible_cache;
    const auto order = [&] { return app_test::ids_at(*app->gallery.gallery, app->visible_indices()); };
    const std::vector<std::string> all{"a", "b", "c", "d", "e"};
    // From here to end_frame() the cache may reuse an order, so each later change has to be
    // noticed without a new frame.
    cache.begin_frame();
    EXPECT_EQ(order(), all);
    (void)app->visible_indices();
    (void)app->visible_indices();
    EXPECT_EQ(cache.computed(), 1u) << "the readers of a frame share one order";

    const kavelon_domain::TagId tag("tag-1");
    // The changes add up: each row starts from the state the rows before it left, so reordering
    // them would invalidate the expected lists.
    struct Change {
        const char* what;
        std::function<void()> apply;
        std::vector<std::string> expected;
    };
    const Change changes[] = {
        {"search", [&] { search("keep"); }, {"b", "d"}},
        {"search cleared", [&] { search(""); }, all},
        {"tag filter", [&] { app->windows.tag_window.selected = {tag}; }, {"b", "d"}},
        {"a tag assigned",
         [&] {
             const PhotoId e("e");
             app->catalogue.tags.assign(std::span(&e, 1), std::vector{tag});
         },
         {"b", "d", "e"}},
        {"tag filter cleared", [&] { app->windows.tag_window.selected.clear(); }, all},
        {"marked frames hidden",
         [&] {
             // Both settings are needed: the flag alone hides nothing while the queue is empty.
             app->chrome.general.hide_rejected = true;
             app->catalogue.marks.panel().queue = kavelon_domain::DeletionQueue(photo_ids({"b"}));
         },
         {"a", "c", "d", "e"}},
        {"one more mark", [&] { app->catalogue.marks.panel().queue.mark(PhotoId("c")); }, {"a", "d", "e"}},
        {"the viewer opened", [&] { app->viewer.open_index = 0; }, all},
        {"the portrait grouping",
         [&] {
             // Closing the viewer hides the marked "b" and "c" again, which leaves "a", "d" and
             // "e" for the grouping.
             app->viewer.open_index.reset();
             app->gallery.ui.orientation = kavelon_settings::OrientationFilter::Portrait;
         },
         {"a", "d", "e"}},
        {"a frame added", [&] { app->gallery.gallery->items.push_back(app_test::make_item({"f"})); },
         {"a", "d", "e", "f"}},
    };
    for (const Change& change : changes) {
        change.apply();
        EXPECT_EQ(order(), change.expected) << change.what;
    }
    cache.end_frame();

    // Outside a frame nothing is kept: a frame changed in place shows at once.
    app->gallery.gallery->items[4].dimensions = std::pair(300u, 400u);
    // 300 by 400 is upright, so "e" moves to the front while the rest keep their order: the
    // orientation setting sorts here and does not filter.
    EXPECT_EQ(order(), (std::vector<std::string>{"e", "a", "d", "f"}));
}

TEST_F(Navigation, ClearingVisibleMarksKeepsThoseOfHiddenFramesAndStoresTheQueue) {
    auto marks = std::make_shared<app_test::JournalMarks>(journal);
    app->catalogue.marks.attach_store(marks);
    // "z" is not in the gallery and "a" is hidden by the search, so both marks must survive, in
    // queue order; "d" and "b" are visible and go.
    app->catalogue.marks.panel().queue = kavelon_domain::DeletionQueue(photo_ids({"z", "d", "a", "b"}));
    search("keep");
    app->clear_visible_marks();
    EXPECT_EQ(marks->stored, photo_ids({"z", "a"}));
    // A single entry proves the queue is saved once, not once per removed mark.
    EXPECT_EQ(journal->entries(), std::vector<std::string>{"marks.save 2"});
}

TEST_F(Navigation, CheckingTogglesInAndOutKeepingTheOrderOfTheRest) {
    // The list grows to c, a, e; the second "a" then removes the first one and leaves c, e.
    for (const char* id : {"c", "a", "e", "a"}) app->toggle_checked(PhotoId(id));
    EXPECT_EQ(app->selection.checked, photo_ids({"c", "e"}));
    // The set mirrors the list, so a toggle has to update both.
    EXPECT_EQ(app->selection.checked_set, (std::unordered_set<PhotoId>{PhotoId("c"), PhotoId("e")}));
}

TEST(GalleryKeys, EachFlagAnswersItsOwnActionOnly) {
    kavelon_settings::KeyBindings bindings;
    // Taking the key from the defaults keeps the test valid if the default binding changes.
    const auto next = kavelon_settings::Action::defaults(kavelon_settings::Action::GalleryNext).front();
    kavelon_ui::FrameInput input;
    input.key_presses.push_back({next.key, {next.ctrl, next.shift, next.alt, next.ctrl}, false});
    const auto keys = kavelon_app::read_gallery_keys(bindings, input.keys());
    EXPECT_TRUE(keys[kavelon_settings::Action::GalleryNext]);
    EXPECT_FALSE(keys[kavelon_settings::Action::GalleryPrevious]);
    EXPECT_FALSE(keys[kavelon_settings::Action::CompareExit]) << "not a gallery action";
    // The key stays the same and only shift is flipped, so a match on the key alone would fail
    // here.
    input.key_presses.front().mods.shift = !next.shift;
    EXPECT_FALSE(
        kavelon_app::read_gallery_keys(bindings, input.keys())[kavelon_settings::Action::GalleryNext])
        << "modifiers must match exactly";
}

}  // namespace
