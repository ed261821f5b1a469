/*
 * Feeds queued key presses to the application in a headless UI and checks the state they leave
 * behind in the viewer, the gallery selection, the comparison and the open windows. Each fixture
 * prepares that state on the shared app, press() queues keys for the coming frame, and step() or
 * frame() lets the app act on them. Several presses before one step count as the same frame, which
 * is how the tests settle which key wins. Tests that use frame() run it once before they install
 * the gallery, because the first frame does a restore. Settings stored along the way are read back
 * with take_writes().
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <utility>

#include "keys_support.hpp"

namespace {

using app_test::CTRL;
using app_test::SHIFT;
using kavelon_domain::PhotoId;
using kavelon_ui::Key;

// Starts with the viewer on frame 4 and the gallery's active frame at 2. The two differ on
// purpose: a key that leaks through to the gallery moves the active frame away from 2, while one
// the viewer takes changes only open_index.
class ViewerKeys : public app_test::KeysFixture {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        app->viewer.open_index = 4;
        app->selection.active = 2;
    }
};

// The closing key is pressed last and still has to beat the paging, histogram and comparison keys
// queued before it, so the order of the presses does not matter. Index and flag are set again in
// each pass because the pass before has closed the viewer.
TEST_F(ViewerKeys, EscapeOrTheOpenKeyClosesAndNothingElseActsInThatFrame) {
    for (const Key close : {Key::Escape, Key::F}) {
        app->viewer.open_index = 4;
        // The flag is set although no comparison is open, so closing has nothing to go back to and
        // must stay in the gallery. The return to a comparison that is still kept is tested under
        // ComparisonKeys.
        app->viewer.opened_from_comparison = true;
        press(Key::ArrowRight);
        press(Key::H);
        press(Key::Space);
        press(close);
        step();
        EXPECT_FALSE(app->viewer.open_index);
        EXPECT_FALSE(app->viewer.opened_from_comparison);
        EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery) << "no comparison is kept";
        EXPECT_FALSE(app->gallery.ui.histogram);
        EXPECT_TRUE(app->selection.comparison.empty());
        EXPECT_EQ(app->selection.active, 2u) << "the gallery's keys wait for the next frame";
    }
    // H would have stored the gallery settings had it acted, so an empty list also shows that
    // nothing was switched on and off again.
    EXPECT_TRUE(take_writes().empty());
}

// One row of the paging table: all keys are pressed within a single frame, and the viewer goes
// from index `from` to index `to`. The ten frames have the indices 0 to 9.
struct PageCase {
    const char* name;
    std::vector<std::pair<Key, kavelon_ui::Modifiers>> keys;
    std::size_t from, to;
};

TEST_F(ViewerKeys, PagingFollowsTheVisibleOrderAndPreviousWins) {
    // With Right and Left in one frame, 4 has to become 3. A result of 5 would mean that next won,
    // and 4 that both acted and cancelled out.
    const PageCase cases[] = {
        {"previous", {{Key::ArrowLeft, {}}}, 4, 3},
        {"page up is previous", {{Key::PageUp, {}}}, 4, 3},
        {"next", {{Key::ArrowRight, {}}}, 4, 5},
        {"page down is next", {{Key::PageDown, {}}}, 4, 5},
        {"previous wins", {{Key::ArrowRight, {}}, {Key::ArrowLeft, {}}}, 4, 3},
        {"page up wins too", {{Key::PageDown, {}}, {Key::PageUp, {}}}, 4, 3},
        {"no wrap at the end", {{Key::ArrowRight, {}}}, 9, 9},
        {"none before the start", {{Key::ArrowLeft, {}}}, 0, 0},
        {"first", {{Key::Home, {}}}, 4, 0},
        {"last", {{Key::End, {}}}, 4, 9},
        {"rows do not page", {{Key::ArrowDown, {}}}, 4, 4},
        {"the gallery's select all is not read", {{Key::A, CTRL}}, 4, 4},
    };
    // open_index is set afresh for each row, so no row depends on where the one before it ended.
    // The active frame must stay at 2 throughout, since paging belongs to the viewer alone.
    for (const auto& c : cases) {
        app->viewer.open_index = c.from;
        for (const auto& [key, mods] : c.keys) press(key, mods);
        step();
        EXPECT_EQ(app->viewer.open_index, c.to) << c.name;
        EXPECT_EQ(app->selection.active, 2u) << c.name;
    }
    EXPECT_TRUE(app->selection.checked.empty());
}

TEST_F(ViewerKeys, PanelKeysFlipAndStoreTheirSettings) {
    press(Key::G);
    step();
    EXPECT_TRUE(app->viewer.overlay.visible);
    EXPECT_TRUE(app->gallery.ui.group_by_day) << "G is the grid here, not the day grouping";
    EXPECT_EQ(take_writes(), std::vector<std::string>{"overlay=visible=1;kind=rule_of_thirds;color=255,255,255,255;"
                                                      "opacity=0.6000;safe_areas=0"});
    // Two keys in one frame cause two writes, and each write carries the whole settings line. The
    // second has to hold histogram=1 and exif=1 together, so the later key must build on the
    // change the earlier one made. The overlay write is not among them, as take_writes() has
    // already handed it over.
    press(Key::H);
    press(Key::I);
    step();
    const std::string both = "gallery_ui=version=3;fullscreen=0;histogram=1;exif=1;group_by_day=1;"
                             "orientation=none;edited=all;period=";
    const auto written = take_writes();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], both);
    EXPECT_TRUE(app->gallery.ui.histogram && app->gallery.ui.exif);
}

// Paging comes before the other keys of the same frame: Right takes the viewer from 4 to 5, and
// both Space and Delete then apply to 5. Pressing the two again undoes them, so each works as a
// toggle.
TEST_F(ViewerKeys, SpaceAndDeleteActOnTheFramePagedTo) {
    press(Key::ArrowRight);
    press(Key::Space);
    press(Key::Delete);
    step();
    EXPECT_EQ(app->viewer.open_index, 5u);
    EXPECT_TRUE(app->selection.comparison.contains(id_at(5)));
    EXPECT_TRUE(app->catalogue.marks.is_marked(id_at(5)));
    EXPECT_FALSE(app->catalogue.marks.is_marked(id_at(2))) << "not the active frame";
    press(Key::Space);
    press(Key::Delete);
    step();
    EXPECT_TRUE(app->selection.comparison.empty());
    EXPECT_FALSE(app->catalogue.marks.is_marked(id_at(5)));
    // The index lies far past the ten frames, so Space finds no photo to add and must leave the
    // comparison empty.
    app->viewer.open_index = 77;  // no frame there
    press(Key::Space);
    step();
    EXPECT_TRUE(app->selection.comparison.empty());
}

// Checks the conditions that keep keys away from the gallery. The viewer starts closed here, so a
// key that gets through shows up in the active frame or in the comparison.
class KeyGate : public app_test::KeysFixture {
protected:
    // Right and Escape: the active frame would move and the selection be
    // cleared if the keys got through.
    void expect_blocked(const char* why) {
        // The state is set on each call, so the helper can run several times in one test. Adding
        // frame 2 again is harmless and its result is ignored: the size stays 1 as long as the
        // comparison held nothing else before.
        app->selection.active = 2;
        (void)app->selection.comparison.add(id_at(2));
        press(Key::ArrowRight);
        press(Key::Escape);
        step();
        EXPECT_EQ(app->selection.active, 2u) << why;
        EXPECT_EQ(app->selection.comparison.size(), 1u) << why;
    }
};

// The conditions are tried one after another on the same app, and recording and the central view
// are put back by hand. The text field flag is not, yet the last press has to act, so the flag
// must not outlast the earlier steps.
TEST_F(KeyGate, TypingRecordingOrAnotherViewKeepsTheKeysOut) {
    ui.mutable_input().text_field_active = true;
    expect_blocked("a text field has the keyboard");
    app->windows.shortcuts.recording = kavelon_app::RecordingSlot{};
    expect_blocked("a chord is being recorded");
    app->windows.shortcuts.recording.reset();
    app->chrome.central_view = kavelon_domain::AppState::Comparing;
    expect_blocked("the comparison is shown");
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    // The counter-check: with every condition lifted, the same key moves the active frame from 2
    // to 3. Without it the blocked cases would also pass if the keys never worked at all.
    press(Key::ArrowRight);
    step();
    EXPECT_EQ(app->selection.active, 3u) << "open again";
}

// One Escape has one effect. It closes the help window, and in that frame neither the gallery's
// selection nor the open viewer may react to it, even though both would take Escape on their own.
TEST_F(KeyGate, EscapeThatClosedAWindowDoesNothingElseInItsFrame) {
    app->windows.golden_help = true;
    expect_blocked("the close key closed a window");
    EXPECT_FALSE(app->windows.golden_help);
    app->viewer.open_index = 3;
    app->windows.golden_help = true;
    press(Key::Escape);
    step();
    EXPECT_EQ(app->viewer.open_index, 3u) << "the viewer stays open too";
}

TEST_F(KeyGate, TheWholeFrameReadsTheKeysInTheGallery) {
    frame();  // the first frame's restore
    // The gallery goes in after the restore, so these ten frames are the ones the keys work on.
    app->install_gallery(ten_frames());
    app->selection.active = 2;
    press(Key::ArrowRight);
    frame();
    EXPECT_EQ(app->selection.active, 3u);
    // Escape goes to the window first and leaves the active frame at 3. Only the second Escape,
    // with no window left, reaches the gallery and clears it.
    app->windows.golden_help = true;
    press(Key::Escape);
    frame();
    EXPECT_EQ(app->selection.active, 3u);
    press(Key::Escape);
    frame();
    EXPECT_FALSE(app->selection.active);
}

// An open popup menu (the period picker, a cell's menu) takes the close key
// before the gallery would clear its selection.
TEST_F(KeyGate, EscapeClosesAnOpenPopupFirst) {
    bool open_now = true;
    bool shown = false;
    // The keys are handled before the popup is submitted, so the handlers can only know of a popup
    // opened in an earlier frame. The test therefore runs two frames before it presses anything.
    auto popup_frame = [&] {
        ui.frame([&] {
            app->handle_global_keys(ui);
            app->handle_gallery_and_viewer_keys(ui);
            ImGui::Begin("probe");
            // std::exchange turns the flag off at its first use, so the popup is opened once.
            // Opening it in every frame would bring it back right after Escape and the test could
            // not see it close.
            if (std::exchange(open_now, false)) ImGui::OpenPopup("period");
            shown = ImGui::BeginPopup("period");
            // ImGui wants EndPopup only when BeginPopup returned true, while End must follow Begin
            // in any case.
            if (shown) {
                ImGui::TextUnformatted("2024");
                ImGui::EndPopup();
            }
            ImGui::End();
        });
    };
    app->selection.active = 2;
    (void)app->selection.comparison.add(id_at(2));
    popup_frame();
    popup_frame();
    ASSERT_TRUE(shown);
    press(Key::Escape);
    popup_frame();
    popup_frame();
    EXPECT_FALSE(shown);
    EXPECT_EQ(app->selection.comparison.size(), 1u) << "the selection stays";
    press(Key::Escape);
    popup_frame();
    EXPECT_TRUE(app->selection.comparison.empty()) << "the next Escape is the gallery's";
}

// A window the viewer covers waits for the viewer to close; one opened over
// the viewer goes first.
TEST_F(KeyGate, EscapeClosesWhatTheUserSeesFirst) {
    frame();
    app->install_gallery(ten_frames());
    app->windows.tag_window.open = true;
    frame();
    // Frames run between the two openings because the order decides who gets Escape, and the two
    // plain fields do not record it. Here the tag window comes first and the viewer second.
    frame();
    app->viewer.open_index = 3;
    frame();
    frame();
    press(Key::Escape);
    frame();
    EXPECT_FALSE(app->viewer.open_index) << "the viewer covers the tags";
    EXPECT_TRUE(app->windows.tag_window.open);
    press(Key::Escape);
    frame();
    EXPECT_FALSE(app->windows.tag_window.open);

    // The same pair in the opposite order: the viewer is up before the tag window opens, so Escape
    // now takes the window and leaves the viewer on frame 3.
    app->viewer.open_index = 3;
    frame();
    app->windows.tag_window.open = true;
    frame();
    frame();
    press(Key::Escape);
    frame();
    EXPECT_FALSE(app->windows.tag_window.open) << "opened over the viewer";
    EXPECT_EQ(app->viewer.open_index, 3u);
}

// Sets the state in which the album key is tried: a desktop start with a local folder as the
// gallery's source.
class AlbumKey : public app_test::KeysFixture {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        app->startup.desktop = true;
        app->gallery.source = kavelon_domain::LocalSource{"/photos"};
    }
};

TEST_F(AlbumKey, ShiftCOpensTheAlbumWindowUnlessOneIsOpen) {
    app->selection.check_only(std::vector<PhotoId>{id_at(1)});
    press(Key::C, SHIFT);
    step();
    ASSERT_TRUE(app->exports.local_album.open);
    EXPECT_EQ(app->exports.local_album.frames, std::vector<PhotoId>{id_at(1)});
    // Another frame is checked before the second press, so a draft built anew would list frame 3.
    // The list has to keep frame 1.
    app->selection.check_only(std::vector<PhotoId>{id_at(3)});
    press(Key::C, SHIFT);
    step();
    EXPECT_EQ(app->exports.local_album.frames, std::vector<PhotoId>{id_at(1)}) << "the open draft stays";
    // The window is closed by hand to let the key act again, this time with the viewer open.
    app->exports.local_album.open = false;
    app->viewer.open_index = 6;
    press(Key::C, SHIFT);
    step();
    EXPECT_TRUE(app->exports.local_album.open) << "the viewer takes it too";
}

class ComparisonKeys : public app_test::KeysFixture {
protected:
    void SetUp() override {
        KeysFixture::SetUp();
        // The decoder is replaced before any comparison starts, so the compared pictures come from
        // the test's own function.
        app->compare.decode = app_test::grey_frame;
    }
    // Replaces the whole comparison. A failed ASSERT inside a helper leaves only the helper, so
    // the calling test would carry on with a partial selection.
    void select(std::initializer_list<std::size_t> frames) {
        app->selection.comparison.clear();
        for (const std::size_t i : frames) ASSERT_TRUE(app->selection.comparison.add(id_at(i)));
    }
    [[nodiscard]] bool comparing() const { return app->chrome.central_view == kavelon_domain::AppState::Comparing; }
};

// The active frame is 3 and every row's selection contains it, so Space always lands on a selected
// frame. With {3, 5} it starts the comparison, with {3} alone it does not.
TEST_F(ComparisonKeys, EnterAndSpaceOnASelectedFrameCompareTwoToFour) {
    struct Case {
        const char* name;
        std::vector<std::size_t> selected;
        Key key;
        bool compares;
    };
    const Case cases[] = {
        {"enter with one", {3}, Key::Enter, false},
        {"enter with two", {3, 5}, Key::Enter, true},
        {"enter with four", {0, 1, 2, 3}, Key::Enter, true},
        {"space on a selected frame with two", {3, 5}, Key::Space, true},
        {"space on the one selected frame", {3}, Key::Space, false},
    };
    for (const auto& c : cases) {
        // A row that compares leaves an open comparison and the other view behind, so both are
        // reset before the next row.
        app->compare.open.reset();
        app->chrome.central_view = kavelon_domain::AppState::Gallery;
        app->selection.comparison.clear();
        for (const std::size_t i : c.selected) ASSERT_TRUE(app->selection.comparison.add(id_at(i)));
        app->selection.active = 3;
        press(c.key);
        step();
        EXPECT_EQ(comparing(), c.compares) << c.name;
        EXPECT_EQ(app->compare.open.has_value(), c.compares) << c.name;
    }
}

TEST_F(ComparisonKeys, ClosingAViewerOpenedFromAKeptComparisonGoesBackToIt) {
    select({1, 2});
    ASSERT_TRUE(app->start_comparison(ui));
    app->chrome.central_view = kavelon_domain::AppState::Gallery;  // the comparison opened a frame
    app->viewer.open_index = 2;
    app->viewer.opened_from_comparison = true;
    press(Key::Escape);
    step();
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_FALSE(app->viewer.opened_from_comparison);
    EXPECT_TRUE(comparing());
    // The comparison is still kept in compare.open, just as before the first Escape. The only
    // difference is that opened_from_comparison is now false, and that alone decides where closing
    // leads.
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    app->viewer.open_index = 2;  // opened from the gallery this time
    press(Key::Escape);
    step();
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_FALSE(comparing()) << "the kept comparison is not where this viewer came from";
}

TEST_F(ComparisonKeys, SwitchingToTheComparisonAsksForARepaint) {
    frame();
    app->install_gallery(ten_frames());
    select({1, 2});
    // The count is read right before the key, so repaints asked for by the first frame or by
    // installing the gallery do not pass for the one under test.
    const int repaints = ui.recording_repainter().repaints();
    press(Key::Enter);
    frame();
    EXPECT_TRUE(comparing());
    EXPECT_GT(ui.recording_repainter().repaints(), repaints);
}

}  // namespace
