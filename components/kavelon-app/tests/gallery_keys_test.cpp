/*
 * Checks what key presses do in the gallery: moving the active frame, paging, opening the viewer,
 * selecting, marking, filtering and clearing. A test prepares the application state, queues keys
 * with press() and lets step() handle them, then reads the selection, scroll target, status text
 * or stored settings. Keys pressed before the same step() are handled together, which is how the
 * tests show which of two keys wins. State carries over from one step to the next, so tests reset
 * whatever a later check depends on.
 */
#include <gtest/gtest.h>

#include "kavelon_app/keys/page_scroll.hpp"
#include "kavelon_i18n/keys.hpp"
#include "keys_support.hpp"

namespace {

using app_test::CTRL;
using app_test::SHIFT;
using kavelon_domain::PhotoId;
using kavelon_ui::Key;

class GalleryKeySteps : public app_test::KeysFixture {};

// An empty scroll_target means that the keys must not ask for any scrolling, which is different
// from a target of 0.
struct MoveCase {
    const char* name;
    std::vector<Key> keys;
    std::optional<std::size_t> active;
    std::uint32_t columns, page_frames;
    std::optional<std::size_t> after;
    std::optional<float> scroll_target;
};

// A page moves page_frames frames and scrolls page_frames / columns rows, at least one. From frame
// 2 with 6 frames in 3 columns, page down reaches frame 8 and 50 + 2 * 100 = 250. With 5 frames in
// 2 columns it is 2.5 rows, so 300. Unmeasured columns or page frames, stored as 0, count as 1.
// The last frame is 9, so a page down from there moves nothing and leaves the scroll alone.
TEST_F(GalleryKeySteps, MovesTheActiveFrameAndScrollsAPageOnlyWhenItMoved) {
    // Rows 100 points apart, the grid scrolled 50 points down.
    const MoveCase cases[] = {
        {"next", {Key::ArrowRight}, 2, 3, 6, 3, std::nullopt},
        {"previous wins over next", {Key::ArrowRight, Key::ArrowLeft}, 2, 3, 6, 1, std::nullopt},
        {"no active frame starts at the first", {Key::ArrowRight}, std::nullopt, 3, 6, 0, std::nullopt},
        {"a row is the columns", {Key::ArrowDown}, 2, 3, 6, 5, std::nullopt},
        {"down wins", {Key::ArrowUp, Key::ArrowDown}, 2, 3, 6, 5, std::nullopt},
        {"no columns measured is one", {Key::ArrowUp}, 2, 0, 6, 1, std::nullopt},
        {"page down: two rows", {Key::PageDown}, 2, 3, 6, 8, 250.0f},
        {"page down wins", {Key::PageDown, Key::PageUp}, 2, 3, 6, 8, 250.0f},
        {"page up near the top stops at 0", {Key::PageUp}, 8, 3, 6, 2, 0.0f},
        {"a part row counts", {Key::PageDown}, 0, 2, 5, 5, 300.0f},
        {"less than a row is one row", {Key::PageDown}, 0, 4, 2, 2, 150.0f},
        {"no page measured is one frame", {Key::PageDown}, 0, 0, 0, 1, 150.0f},
        {"a page key that moves nothing scrolls nothing", {Key::PageDown}, 9, 3, 6, 9, std::nullopt},
        {"home", {Key::Home}, 5, 3, 6, 0, std::nullopt},
        {"end", {Key::End}, 5, 3, 6, 9, std::nullopt},
    };
    for (const auto& c : cases) {
        auto& area = app->gallery;
        area.columns = c.columns;
        area.page_frames = c.page_frames;
        area.row_step = 100.0f;
        area.scroll_offset = 50.0f;
        // A target left by the case before would look like a scroll in the cases that expect none.
        area.scroll_target.reset();
        app->selection.active = c.active;
        // All keys of a case go in before the one step(), so they compete within it.
        for (const Key key : c.keys) press(key);
        step();
        EXPECT_EQ(app->selection.active, c.after) << c.name;
        EXPECT_EQ(area.scroll_target, c.scroll_target) << c.name;
    }
}

TEST_F(GalleryKeySteps, APageScrollsToWhereTheGridMeasuredItsPage) {
    auto& area = app->gallery;
    area.columns = 3;
    area.page_frames = 6;
    area.row_step = 100.0f;
    area.scroll_offset = 50.0f;
    // The first value is the target for page down and the second for page up. Counting rows would
    // give 50 + 2 * 100 = 250, so the 200 below shows that the measured offset is preferred.
    area.page_offsets = std::pair(200.0f, 0.0f);
    app->selection.active = 2;
    press(Key::PageDown);
    step();
    EXPECT_EQ(app->selection.active, 8u);
    EXPECT_EQ(area.scroll_target, 200.0f);
    area.scroll_target.reset();
    press(Key::PageUp);
    step();
    EXPECT_EQ(app->selection.active, 2u);
    EXPECT_EQ(area.scroll_target, 0.0f);
}

// Twelve frames in 4 columns are 3 rows of 80, so a page is 240 points. From 100 upwards that
// would be -140, which is held at 0.
TEST(PageScroll, IsAPageOfRowsFromTheOffsetAndNeverAboveTheTop) {
    EXPECT_FLOAT_EQ(kavelon_app::page_scroll_target(1000.0f, 80.0f, 12, 4, true), 1240.0f);
    EXPECT_FLOAT_EQ(kavelon_app::page_scroll_target(1000.0f, 80.0f, 12, 4, false), 760.0f);
    EXPECT_FLOAT_EQ(kavelon_app::page_scroll_target(100.0f, 80.0f, 12, 4, false), 0.0f);
    EXPECT_FLOAT_EQ(kavelon_app::page_scroll_target(0.0f, 80.0f, 7, 2, true), 280.0f);  // 3.5 rows
}

TEST_F(GalleryKeySteps, OpeningTheViewerTakesTheActiveFrameElseTheFirstVisibleOne) {
    app->selection.active = 4;
    press(Key::F);
    step();
    EXPECT_EQ(app->viewer.open_index, 4u);
    // Closed again so that the next check cannot pass or fail on the index left by this one.
    app->viewer.open_index.reset();
    // Only the frame at gallery index 3 matches. The viewer takes that index, not the frame's
    // position 0 among the visible ones.
    app->gallery.search.name = "f3";
    app->selection.active = 99;  // left behind by another gallery
    press(Key::F);
    step();
    EXPECT_EQ(app->viewer.open_index, 3u);
    app->viewer.open_index.reset();
    // With no visible frame and no active one there is nothing to open, so the viewer stays
    // closed.
    app->gallery.search.name = "nothing";
    app->selection.active.reset();
    press(Key::F);
    step();
    EXPECT_FALSE(app->viewer.open_index);
}

TEST_F(GalleryKeySteps, SpaceWithHighlightedFramesSelectsTheFirstFourAndKeepsTheMarks) {
    // Deliberately out of gallery order: the four taken must be the first four highlighted, 6, 0,
    // 5 and 1, not the four lowest.
    const std::vector<PhotoId> seven = {id_at(6), id_at(0), id_at(5), id_at(1), id_at(4), id_at(2), id_at(3)};
    app->selection.check_only(seven);
    app->selection.comparison.clear();
    (void)app->selection.comparison.add(id_at(9));
    // The golden flag, the earlier pick of frame 9 and the active frame 9 are all set to show that
    // the highlighted frames replace the comparison and reset the flag.
    app->selection.golden = true;
    app->selection.active = 9;
    press(Key::Space);
    step();
    const auto ids = app->selection.comparison.ids();
    EXPECT_EQ(std::vector<PhotoId>(ids.begin(), ids.end()),
              (std::vector<PhotoId>{id_at(6), id_at(0), id_at(5), id_at(1)}));
    EXPECT_FALSE(app->selection.golden);
    EXPECT_EQ(app->selection.checked, seven);
    EXPECT_EQ(app->chrome.status, "Selected for comparison: 4 / 4 (from highlighted).");
}

TEST_F(GalleryKeySteps, SpaceOnTheActiveFrameAddsItOnceAndLeavesALoneSelectionAlone) {
    app->selection.active = 3;
    press(Key::Space);
    step();
    ASSERT_TRUE(app->selection.comparison.contains(id_at(3)));
    EXPECT_EQ(app->chrome.status, "Selected: 1 / 4");
    // Cleared so that the empty status below proves the second press wrote nothing.
    app->chrome.status.clear();
    press(Key::Space);  // already selected, and alone: not enough to compare
    step();
    EXPECT_EQ(app->selection.comparison.size(), 1u);
    EXPECT_EQ(app->chrome.status, "");
    // Index 42 lies past the last frame, so Space must leave the comparison as it is.
    app->selection.active = 42;
    press(Key::Space);
    step();
    EXPECT_EQ(app->selection.comparison.size(), 1u);
}

TEST_F(GalleryKeySteps, SelectAllHighlightsTheVisibleFramesInVisibleOrder) {
    // Only frames 1 and 7 get a name that the search matches, so "all" means these two.
    for (std::size_t i : {1u, 7u}) app->gallery.gallery->items[i].name = "keep " + std::to_string(i);
    app->gallery.search.name = "keep";
    app->selection.check_only(std::vector<PhotoId>{id_at(0)});
    struct Case {
        std::optional<std::size_t> active;
        std::optional<std::size_t> anchor;
    };
    // The anchor goes to the active frame when there is a valid one, here 7. With none, or with
    // index 50 past the end, it goes to the first visible frame, 1.
    for (const Case& c : {Case{7, 7}, Case{std::nullopt, 1}, Case{50, 1}}) {
        app->selection.active = c.active;
        press(Key::A, CTRL);
        step();
        EXPECT_EQ(app->selection.checked, (std::vector<PhotoId>{id_at(1), id_at(7)}));
        // checked_set holds the same frames as the ordered list, and both must change together.
        EXPECT_EQ(app->selection.checked_set.size(), 2u);
        EXPECT_EQ(app->selection.mark_anchor, c.anchor);
        EXPECT_EQ(app->chrome.status, "Marked for tagging: 2 frame(s)");
    }
    app->gallery.search.name = "nothing";
    // Select all with nothing visible empties the earlier checks and drops the anchor instead of
    // keeping them.
    press(Key::A, CTRL);
    step();
    EXPECT_TRUE(app->selection.checked.empty());
    EXPECT_FALSE(app->selection.mark_anchor);
}

TEST_F(GalleryKeySteps, TheEditedFilterCyclesAndIsStoredAtEachPress) {
    const std::pair<const char*, const char*> expected[] = {
        {"Edited", "edited=edited"}, {"Original", "edited=unedited"}, {"All", "edited=all"}};
    for (const auto& [status, stored] : expected) {
        press(Key::V, SHIFT);
        step();
        EXPECT_EQ(app->chrome.status, status);
        const auto written = take_writes();
        // Exactly one write for each press. It is an assertion because the next line reads
        // written[0].
        ASSERT_EQ(written.size(), 1u) << status;
        // The semicolons on both sides make the match cover a whole field of the stored text.
        EXPECT_NE(written[0].find(std::string(";") + stored + ";"), std::string::npos) << written[0];
    }
}

TEST_F(GalleryKeySteps, PanelsAndViewKeysAreStoredWithTheirTexts) {
    press(Key::G);
    step();
    EXPECT_FALSE(app->gallery.ui.group_by_day);
    EXPECT_EQ(take_writes(), std::vector<std::string>{"gallery_ui=version=3;fullscreen=0;histogram=0;exif=0;"
                                                      "group_by_day=0;orientation=none;edited=all;period="});
    // Three presses go through the views and end at tiles; each one writes the view together with
    // the sort order.
    const char* views[] = {"small", "list", "tiles"};
    for (const char* view : views) {
        press(Key::V);
        step();
        EXPECT_EQ(take_writes(),
                  std::vector<std::string>{std::string("gallery_view=version=1;sort=taken_at;dir=asc;view=") + view});
    }
    // Taken before the press, because only an increase shows that entering full screen asked for a
    // repaint.
    const int repaints = ui.recording_repainter().repaints();
    press(Key::T);
    step();
    EXPECT_TRUE(app->gallery.ui.fullscreen);
    EXPECT_GT(ui.recording_repainter().repaints(), repaints);
}

class RejectKeys : public app_test::KeysFixture {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        // With a store attached, the test can compare what was saved with the queue in memory.
        app->catalogue.marks.attach_store(store);
    }
    [[nodiscard]] std::vector<PhotoId> queued() const {
        const auto ids = app->catalogue.marks.panel().queue.ids();
        return {ids.begin(), ids.end()};
    }
    std::shared_ptr<app_test::JournalMarks> store = std::make_shared<app_test::JournalMarks>(journal);
};

// The highlighted frames 2 and 5 go first and the active frame 7 is left alone. Once nothing is
// highlighted, Delete acts on 7, and with no active frame either the queue keeps what it had.
TEST_F(RejectKeys, DeleteTogglesTheHighlightedFramesElseTheActiveOne) {
    app->selection.check_only(std::vector<PhotoId>{id_at(2), id_at(5)});
    app->selection.active = 7;
    press(Key::Delete);
    step();
    EXPECT_EQ(queued(), (std::vector<PhotoId>{id_at(2), id_at(5)}));
    // The store must hold the same frames in the same order as the queue.
    EXPECT_EQ(store->stored, queued());
    EXPECT_EQ(app->chrome.status, "In the trash queue: 2");
    press(Key::Backspace);  // its second chord: all marked, so all unmarked
    step();
    EXPECT_TRUE(queued().empty());
    app->selection.check_only({});
    press(Key::Delete);
    step();
    EXPECT_EQ(queued(), std::vector<PhotoId>{id_at(7)});
    app->selection.active.reset();
    press(Key::Delete);
    step();
    EXPECT_EQ(queued(), std::vector<PhotoId>{id_at(7)});
}

// The first Escape clears the comparison, checks, anchor, active frame and golden flag, and shows
// the hint while full screen stays on. Only the second, with nothing left to clear, leaves full
// screen, and it adds no further hint.
TEST_F(GalleryKeySteps, EscapeClearsFirstAndLeavesFullScreenOnlyWhenNothingIsLeft) {
    app->gallery.ui.fullscreen = true;
    app->selection.check_only(std::vector<PhotoId>{id_at(1)});
    app->selection.mark_anchor = 1;
    (void)app->selection.comparison.add(id_at(2));
    app->selection.golden = true;
    app->selection.active = 2;
    press(Key::Escape);
    step();
    EXPECT_TRUE(app->selection.comparison.empty());
    EXPECT_TRUE(app->selection.checked.empty() && app->selection.checked_set.empty());
    EXPECT_FALSE(app->selection.mark_anchor || app->selection.active || app->selection.golden);
    EXPECT_EQ(app->chrome.status, "Selection cleared.");
    ASSERT_EQ(app->chrome.toasts.entries().size(), 1u);
    EXPECT_EQ(app->chrome.toasts.entries()[0].text, "Press Esc again to leave full screen");
    EXPECT_TRUE(app->gallery.ui.fullscreen);
    press(Key::Escape);
    step();
    EXPECT_FALSE(app->gallery.ui.fullscreen);
    EXPECT_EQ(app->chrome.toasts.entries().size(), 1u);
}

TEST_F(GalleryKeySteps, EscapeOutsideFullScreenClearsWithoutAHint) {
    // Frame 0 counts as a selection: what matters is whether active holds a value, not whether
    // that value is zero.
    app->selection.active = 0;
    press(Key::Escape);
    step();
    EXPECT_FALSE(app->selection.active);
    EXPECT_EQ(app->chrome.status, "Selection cleared.");
    EXPECT_TRUE(app->chrome.toasts.entries().empty());
    // Emptied so that the second Escape, which has nothing to clear, can be seen to leave the
    // status alone.
    app->chrome.status.clear();
    press(Key::Escape);
    step();
    EXPECT_EQ(app->chrome.status, "");
    EXPECT_FALSE(app->gallery.ui.fullscreen);
}

TEST_F(GalleryKeySteps, CtrlSpaceRunsTheGoldenRatio) {
    press(Key::Space, CTRL);
    step();
    // Compared through the translation table, so the check holds in whichever language is current.
    EXPECT_EQ(app->chrome.status, std::string(i18n::tr(i18n::keys::golden_ratio_no_selections_from_similar_frames)));
    EXPECT_TRUE(app->selection.comparison.empty()) << "Ctrl+Space is not Space";
}

}  // namespace
