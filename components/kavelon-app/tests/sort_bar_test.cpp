/*
 * Clicks on the sort and search bar are checked by three results: the gallery state, the active
 * photo and the settings lines written. A test computes an item's id, `click` sweeps the pointer
 * until that id is met, and `take_writes` hands over the lines written since it was last called,
 * so each check sees only its own step. Other tests skip the drawing and call the `sort_row`
 * functions directly. `HostedSortBar` draws the whole app instead, to see when the bar is there at
 * all.
 */
#include <gtest/gtest.h>

#include "sort_bar/sort_bar.hpp"
#include "sort_bar_probe.hpp"

namespace {

using kavelon_domain::PhotoId;
using kavelon_domain::SortKey;
using kavelon_settings::OrientationFilter;

// Builds the stored line a test expects: the defaults with one field replaced, or the defaults
// alone for nullptr. The field must be one that is in the text, since `replace` throws when its
// name is not found.
std::string gallery_ui_text(const char* changed) {
    std::string text = "gallery_ui=version=3;fullscreen=0;histogram=0;exif=0;group_by_day=1;orientation=none;"
                       "edited=all;period=";
    if (changed == nullptr) return text;
    const std::string field(changed);
    // The name keeps its "=", and the old value runs up to the next ";". For
    // "orientation=portrait" the piece "orientation=none" is replaced. "period=" is the last field
    // and has no ";" after it, so there the piece runs to the end of the text.
    const std::string name = field.substr(0, field.find('=') + 1);
    const auto at = text.find(name);
    const auto end = text.find(';', at);
    return text.replace(at, (end == std::string::npos ? text.size() : end) - at, field);
}

class SortBar : public app_test::SortBarProbe {};

TEST_F(SortBar, ChoosingAnotherSortKeyResortsKeepsTheActivePhotoAndStoresOnce) {
    // Names run against capture time, so the name order is the reverse.
    for (std::size_t i = 0; i < 10; ++i) app->gallery.gallery->items[i].name = std::string(1, char('j' - i));
    // f2 is named "h" here. Sorted by name, "a" to "j", it is the eighth, so the active index has
    // to go from 2 to 7 for the same photo to stay active.
    app->selection.active = 2;
    ASSERT_TRUE(click(item("###kavelon_sort_name")));
    EXPECT_EQ(app->gallery.sort.key, SortKey::Name);
    EXPECT_EQ(app->gallery.gallery->items.front().id, PhotoId("f9"));
    EXPECT_EQ(app->selection.active, 7u) << "still on f2";
    EXPECT_EQ(take_writes(), std::vector<std::string>{"gallery_view=version=1;sort=name;dir=asc;view=tiles"});
    ASSERT_TRUE(click(item("###kavelon_sort_name")));
    EXPECT_TRUE(take_writes().empty()) << "the current key changes nothing";
    app->gallery.sort.key = SortKey::LongEdge;  // stored, but not offered here
    ASSERT_TRUE(click(item("###kavelon_sort_gps")));
    EXPECT_EQ(take_writes(), std::vector<std::string>{"gallery_view=version=1;sort=gps;dir=asc;view=tiles"});
    ASSERT_TRUE(click(item("###kavelon_sort_direction")));
    EXPECT_EQ(app->gallery.sort.direction, kavelon_domain::SortDirection::Descending);
    EXPECT_EQ(take_writes(), std::vector<std::string>{"gallery_view=version=1;sort=gps;dir=desc;view=tiles"});
}

// The status line under the row keeps its place while it is empty, so the
// grid under the bar stays where it is.
TEST_F(SortBar, AnEmptyStatusLineKeepsItsHeight) {
    float bottom[2] = {};
    for (const bool empty : {false, true}) {
        app->chrome.status = i18n::Message::verbatim(empty ? "" : "Selection cleared.");
        bar_frame();
        // The bool serves as the index: `bottom[0]` is measured with a text in the status line,
        // `bottom[1]` with none.
        bottom[empty] = window()->DC.CursorMaxPos.y;
    }
    EXPECT_FLOAT_EQ(bottom[true], bottom[false]);
}

TEST_F(SortBar, OrientationItemsToggleTheirModeAndSwitchDirectly) {
    struct Step {
        const char* item;
        OrientationFilter after;
        const char* stored;
    };
    // The steps build on each other and cannot be reordered. The second click on the same item
    // turns the filter off, and the last goes from landscape to portrait in one click, without
    // passing through none.
    const Step steps[] = {
        {"###kavelon_sort_tall", OrientationFilter::Portrait, "orientation=portrait"},
        {"###kavelon_sort_tall", OrientationFilter::None, "orientation=none"},
        {"###kavelon_sort_wide", OrientationFilter::Landscape, "orientation=landscape"},
        {"###kavelon_sort_tall", OrientationFilter::Portrait, "orientation=portrait"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(click(item(s.item))) << s.stored;
        EXPECT_EQ(app->gallery.ui.orientation, s.after) << s.stored;
        EXPECT_EQ(take_writes(), std::vector<std::string>{gallery_ui_text(s.stored)});
    }
}

TEST_F(SortBar, TheSimilarSwitchTurnsOnAtTenAndTheSliderOnlyShowsWhileOn) {
    // The value is set both in the app and in the gallery, which the switch has to keep equal. 20
    // differs from the default of 10, so a remembered value would be noticed.
    app->gallery.similarity = 20;
    app->gallery.gallery->similarity_threshold = 20;
    // The id is computed from the names alone, so it stays valid while the slider is hidden and
    // can be used below to show that it is gone.
    const ImGuiID slider = item("threshold###kavelon_threshold", "kavelon_similarity_slider");
    ASSERT_TRUE(find(slider));
    ASSERT_TRUE(click(item("###kavelon_sort_similar")));
    EXPECT_FALSE(app->gallery.similarity);
    EXPECT_FALSE(app->gallery.gallery->similarity_threshold);
    // Turning the switch off stores the distance 10 and not the 20 that was in use, which is why
    // it comes back on at 10.
    EXPECT_EQ(take_writes(), std::vector<std::string>{"similarity=version=1;enabled=0;distance=10"});
    EXPECT_FALSE(find(slider));
    ASSERT_TRUE(click(item("###kavelon_sort_similar")));
    EXPECT_EQ(app->gallery.similarity, 10u);
    EXPECT_EQ(app->gallery.gallery->similarity_threshold, 10u);
    EXPECT_EQ(take_writes(), std::vector<std::string>{"similarity=version=1;enabled=1;distance=10"});
}

TEST_F(SortBar, TheWheelOverTheSliderStepsTheThresholdAndStoresIt) {
    app->gallery.similarity = 31;
    // Unlike `click`, `find` leaves the pointer where it met the item, and the wheel needs it
    // there.
    const auto at = find(item("threshold###kavelon_threshold", "kavelon_similarity_slider"));
    ASSERT_TRUE(at);
    // A step is 50 units of scroll. From 31 the first step gives 32, the upper limit, and the
    // second changes nothing. Both fall in one frame and give one write.
    ui.scroll({0.0f, 100.0f});  // two steps, the second beyond the top
    bar_frame();
    EXPECT_EQ(app->gallery.similarity, 32u);
    EXPECT_EQ(take_writes(), std::vector<std::string>{"similarity=version=1;enabled=1;distance=32"});
    // Three steps down, from 32 to 29. The full step count applies again, so the step lost at the
    // top was not carried over.
    ui.scroll({0.0f, -150.0f});
    bar_frame();
    EXPECT_EQ(app->gallery.similarity, 29u);
    EXPECT_EQ(app->gallery.gallery->similarity_threshold, 29u);
    EXPECT_EQ(take_writes(), std::vector<std::string>{"similarity=version=1;enabled=1;distance=29"});
}

TEST_F(SortBar, GroupByDateIsStoredWithTheDayFlag) {
    ASSERT_TRUE(click(item("###kavelon_sort_by_day")));
    EXPECT_FALSE(app->gallery.ui.group_by_day);
    EXPECT_EQ(take_writes(), std::vector<std::string>{gallery_ui_text("group_by_day=0")});
}

TEST_F(SortBar, TypingASearchRepairsTheActiveFrameAndStoresNothing) {
    app->selection.active = 5;
    // The click gives the field the keyboard focus, which it keeps after the pointer has been
    // taken away. The characters queued below would otherwise go nowhere.
    ASSERT_TRUE(click(item("##kavelon_gallery_search_name")));
    struct Typed {
        const char* chars;
        std::optional<std::size_t> active;
    };
    // The characters add up in the field. "f" matches all ten names, so 5 stays; "f3" leaves one
    // frame; "f3x" leaves none, so nothing is active. The active index counts in the whole gallery
    // and not in the filtered list, which is why f3 gives 3 and not 0.
    for (const Typed& t : {Typed{"f", 5}, Typed{"3", 3}, Typed{"x", std::nullopt}}) {
        ImGui::GetIO().AddInputCharactersUTF8(t.chars);
        bar_frame();
        EXPECT_EQ(app->selection.active, t.active) << t.chars;
    }
    EXPECT_EQ(app->gallery.search.name, "f3x");
    EXPECT_TRUE(take_writes().empty());
}

TEST_F(SortBar, ResetFilterEmptiesTheSearchAndStoresTheClearedPeriod) {
    app->gallery.search = {"f", "2024-01-01", ""};
    app->gallery.ui.period = kavelon_domain::DatePeriod::year_period(1970);
    app->selection.active = 4;
    ASSERT_TRUE(click(item("###kavelon_search_reset")));
    EXPECT_EQ(app->gallery.search, kavelon_app::GallerySearch{});
    EXPECT_FALSE(app->gallery.ui.period);
    EXPECT_EQ(take_writes(), std::vector<std::string>{gallery_ui_text(nullptr)});
    // The first day in 2024 hid every frame of 1970 while the bar was being drawn and swept, yet
    // the active index is unchanged. Drawing alone does not repair it; by the time the reset has
    // been applied, all frames are visible again.
    EXPECT_EQ(app->selection.active, 4u);
    EXPECT_FALSE(find(item("###kavelon_search_reset"))) << "nothing narrows the gallery now";
}

TEST_F(SortBar, TheTagFilterAndTheSelectionHaveTheirResets) {
    app->windows.tag_window.selected = {kavelon_domain::TagId("t1"), kavelon_domain::TagId("t2")};
    ASSERT_TRUE(click(item("###kavelon_tag_filter_reset")));
    EXPECT_TRUE(app->windows.tag_window.selected.empty());
    EXPECT_FALSE(find(item("###kavelon_tag_filter_reset")));
    app->chrome.status = i18n::Message::verbatim("before");
    // A disabled item still reports its id under the pointer, so `click` succeeds. That the click
    // had no effect shows only in the untouched status text.
    ASSERT_TRUE(click(item("###kavelon_selection_reset")));
    EXPECT_EQ(app->chrome.status, "before") << "disabled while nothing is selected";
    (void)app->selection.comparison.add(id_at(1));
    (void)app->selection.comparison.add(id_at(2));
    app->selection.golden = true;
    ASSERT_TRUE(click(item("###kavelon_selection_reset")));
    EXPECT_TRUE(app->selection.comparison.empty());
    EXPECT_FALSE(app->selection.golden);
    EXPECT_EQ(app->chrome.status, "Selected: 0 / 4");
    EXPECT_TRUE(take_writes().empty());
}

// The fields from `gallery` to `tags` describe the state to set up, those from `found` on the
// texts expected from it. An empty optional means that the counter is not shown.
struct CounterCase {
    const char* name;
    bool gallery;
    kavelon_app::GallerySearch search;
    bool period;
    std::size_t selected, tags;
    std::optional<std::string> found;
    std::string frames, chosen;
    std::optional<std::string> tag_count;
};

TEST_F(SortBar, CountersShowWhatTheFiltersLeave) {
    // "Found" appears as soon as a name, a readable date or a period is set, even when it hides
    // nothing, as in "Found: 10 of 10". Month 13 cannot be read and so counts as no filter. Tags
    // have a counter of their own and do not bring up "Found".
    const CounterCase cases[] = {
        {"no gallery", false, {}, false, 0, 0, std::nullopt, "Frames: 0", "Selected: 0 / 4", std::nullopt},
        {"nothing narrows", true, {}, false, 1, 0, std::nullopt, "Frames: 10", "Selected: 1 / 4", std::nullopt},
        {"a name", true, {"f3", "", ""}, false, 2, 0, "Found: 1 of 10", "Frames: 10", "Selected: 2 / 4",
         std::nullopt},
        {"a period alone", true, {}, true, 0, 0, "Found: 10 of 10", "Frames: 10", "Selected: 0 / 4", std::nullopt},
        {"an unread date is no bound", true, {"", "2024-13-01", ""}, false, 0, 0, std::nullopt, "Frames: 10",
         "Selected: 0 / 4", std::nullopt},
        {"a first day after every frame", true, {"", "1971-01-01", ""}, false, 4, 0, "Found: 0 of 10",
         "Frames: 10", "Selected: 4 / 4", std::nullopt},
        {"tags in the filter", true, {}, false, 0, 2, std::nullopt, "Frames: 10", "Selected: 0 / 4",
         "Tags in filter: 2"},
    };
    for (const auto& c : cases) {
        app->gallery.gallery.reset();
        if (c.gallery) app->gallery.gallery = ten_frames();
        // All rows share one app, so whatever a row may set is undone first. The index is emptied
        // together with the gallery it was used for.
        app->gallery.item_index.clear();
        app->gallery.search = c.search;
        app->gallery.ui.period.reset();
        if (c.period) app->gallery.ui.period = kavelon_domain::DatePeriod::year_period(1970);
        app->selection.comparison.clear();
        // The ids "s0", "s1" and so on are not in the gallery: the counter gives the size of the
        // selection, whether or not its photos are among the frames.
        for (std::size_t i = 0; i < c.selected; ++i) (void)app->selection.comparison.add(PhotoId("s" + std::to_string(i)));
        app->windows.tag_window.selected.clear();
        for (std::size_t i = 0; i < c.tags; ++i) app->windows.tag_window.selected.insert(kavelon_domain::TagId("t" + std::to_string(i)));
        const auto counted = kavelon_app::sort_row::counters(*app);
        EXPECT_EQ(counted.found, c.found) << c.name;
        EXPECT_EQ(counted.frames, c.frames) << c.name;
        EXPECT_EQ(counted.selected, c.chosen) << c.name;
        EXPECT_EQ(counted.tags, c.tag_count) << c.name;
    }
}

TEST(SortBarDates, OnlyAnUnreadableTextIsMarked) {
    // A blank field is simply no bound and is left unmarked, and spaces around a date do not
    // matter. "2024-13-01" has the right shape but no such month, so it is marked here, while the
    // counters above ignore it.
    const std::pair<const char*, bool> cases[] = {{"", false},           {"   ", false},        {"2024-05-10", false},
                                                  {" 2024-05-10 ", false}, {"2024-13-01", true}, {"32.05.2024", true},
                                                  {"soon", true}};
    for (const auto& [text, marked] : cases) EXPECT_EQ(kavelon_app::sort_row::invalid_date(text), marked) << text;
}

}  // namespace

namespace {

TEST_F(SortBar, APeriodThatHidesTheActiveFrameMovesItToTheFirstVisibleOne) {
    // f0 … f9 were taken on the first day of 1970, f0 at midnight.
    app->selection.active = 4;
    kavelon_app::sort_row::Requests asked;
    asked.period = kavelon_app::PeriodChoice::of(*kavelon_domain::DatePeriod::for_day(1970, 1, 2));
    ASSERT_TRUE(kavelon_app::sort_row::apply(*app, asked));
    // Called after `apply`, because it judges the active frame by the filters in force at that
    // moment.
    kavelon_app::sort_row::repair_active(*app);
    EXPECT_FALSE(app->selection.active) << "no frame is left";
    EXPECT_EQ(take_writes().size(), 1u);
    EXPECT_FALSE(kavelon_app::sort_row::apply(*app, asked)) << "the same period again changes nothing";
    EXPECT_TRUE(take_writes().empty());
    asked.period = kavelon_app::PeriodChoice::whole();
    ASSERT_TRUE(kavelon_app::sort_row::apply(*app, asked));
    kavelon_app::sort_row::repair_active(*app);
    // With no active frame to keep, the first visible one is taken. The earlier index 4 is not
    // brought back.
    EXPECT_EQ(app->selection.active, 0u);
    app->selection.active = 6;
    app->gallery.search.name = "f6";
    kavelon_app::sort_row::repair_active(*app);
    // f6 is the only match and would be first in the filtered list, but its index in the whole
    // gallery is kept.
    EXPECT_EQ(app->selection.active, 6u) << "a visible active frame stays";
}

TEST_F(SortBar, CompareIsOnlyClickableWithTwoToFourSelected) {
    app->compare.decode = app_test::grey_frame;
    // Both sides of the lower limit are covered, and the upper limit of four itself.
    const std::pair<std::size_t, bool> cases[] = {{0, false}, {1, false}, {2, true}, {4, true}};
    for (const auto& [selected, compares] : cases) {
        // A row that opens a comparison leaves it open and the view switched, so both are put back
        // before the next row. Otherwise a later row would pass on the result of an earlier one.
        app->compare.open.reset();
        app->chrome.central_view = kavelon_domain::AppState::Gallery;
        app->selection.comparison.clear();
        for (std::size_t i = 0; i < selected; ++i) ASSERT_TRUE(app->selection.comparison.add(id_at(i)));
        ASSERT_TRUE(click(item("###kavelon_compare"))) << selected;
        EXPECT_EQ(app->compare.open.has_value(), compares) << selected;
        EXPECT_EQ(app->chrome.central_view == kavelon_domain::AppState::Comparing, compares) << selected;
    }
}

// The whole frame: the gallery view shows the bar over its gallery, and
// full screen folds it away with the other panels.
class HostedSortBar : public app_test::KeysFixture {
protected:
    // Whether the pointer meets the "Name" item on the body's first line.
    bool name_item_shown() {
        // Drawn before the lookup, so that the body window and its rectangle belong to the current
        // state.
        frame();
        const ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
        if (body == nullptr) return false;
        // In the app the bar sits inside an id scope of the body window. The scope is hashed first
        // and its result seeds the hash of the item; the probe window above needs no such step.
        const ImGuiID name = ImHashStr("###kavelon_sort_name", 0, ImHashStr("kavelon_sort_bar", 0, body->ID));
        const ImVec2 start = body->InnerRect.Min;
        // Six lines of 67 points cover 400 by 30 pixels. An item that is not there therefore costs
        // 402 frames before the answer is no.
        for (float y = start.y + 2.0f; y < start.y + 30.0f; y += 5.0f) {
            for (float x = start.x + 1.0f; x < start.x + 400.0f; x += 6.0f) {
                ui.set_mouse(ImVec2(x, y), false);
                frame();
                if (GImGui->HoveredId == name) return true;
            }
        }
        return false;
    }
};

TEST_F(HostedSortBar, TheGalleryViewShowsTheBarOutsideFullScreen) {
    frame();  // the first frame's restore
    // Installed after the first frame, so that the restore done there cannot take its place.
    app->install_gallery(ten_frames());
    EXPECT_TRUE(name_item_shown());
    // Only this flag changes between the two checks, so the missing item can be put down to full
    // screen.
    app->gallery.ui.fullscreen = true;
    EXPECT_FALSE(name_item_shown());
}

}  // namespace
