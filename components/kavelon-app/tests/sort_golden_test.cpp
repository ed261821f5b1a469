/*
 * Runs sorting, golden-ratio selection and window closing straight on the application object,
 * without drawing a frame, and reads the resulting state back. Each test fills in the state by
 * hand first, because the commands work on it in place: the active frame and the viewer hold
 * indices into the gallery, while the comparison holds photo ids. A reorder must therefore move
 * the indices and leave the ids alone. Golden runs continue from where the last one stopped, so
 * their order within a test matters.
 */
#include <gtest/gtest.h>

#include "gallery_support.hpp"

namespace {

using app_test::make_gallery;
using kavelon_domain::PhotoId;
using kavelon_domain::SortDirection;
using kavelon_domain::SortKey;

class SortAndGolden : public app_test::AppFixture {};

TEST_F(SortAndGolden, ANewOrderKeepsTheActiveAndTheViewerFrameOnTheirPhotos) {
    app->gallery.gallery = make_gallery({{"c", "c.jpg", 1}, {"a", "a.jpg", 2}, {"b", "b.jpg", 3}});
    app->selection.active = 0;   // c
    app->viewer.open_index = 2;  // b
    (void)app->selection.comparison.add(PhotoId("a"));
    // Sorting by name turns c, a, b into a, b, c. The active index 0 pointed at c and must become
    // 2; the viewer's 2 pointed at b and must become 1.
    app->gallery.sort = {SortKey::Name, SortDirection::Ascending};
    app->apply_sort();
    EXPECT_EQ(app_test::ids_at(*app->gallery.gallery, {0, 1, 2}), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(app->gallery.gallery->sort, app->gallery.sort);
    EXPECT_EQ(app->selection.active, 2u);
    EXPECT_EQ(app->viewer.open_index, 1u);
    EXPECT_EQ(app->selection.comparison.ids().front(), PhotoId("a"));

    // The gallery has three items, so 9 names no photo that could be followed to a new place. The
    // viewer's index stays 1 because the items are already in order.
    app->selection.active = 9;
    app->apply_sort();
    EXPECT_FALSE(app->selection.active) << "an index outside the gallery is dropped";
    EXPECT_EQ(app->viewer.open_index, 1u);

    // With no gallery at all, both indices lose their meaning, and apply_sort must clear them
    // instead of reading items.
    app->gallery.gallery.reset();
    app->selection.active = 0;
    app->apply_sort();
    EXPECT_FALSE(app->selection.active || app->viewer.open_index);
}

// Three series of two frames each, hashes far apart between series; the
// temperatures order the sets.
kavelon_gallery::Gallery three_series() {
    auto g = make_gallery({{"a1"}, {"a2"}, {"b1"}, {"b2"}, {"c1"}, {"c2"}});
    // Within a series the hashes differ in 1, 3 and 2 bits, under the threshold of 4. Between
    // series at least 8 bits differ, as 0x0 against 0xFF00, so no two series merge. Coldest first
    // is then b, c, a.
    const std::uint64_t hashes[] = {0x0, 0x1, 0xFF00, 0xFF07, 0xFFFF'0000'0000, 0xFFFF'0000'0003};
    for (std::size_t i = 0; i < g.items.size(); ++i)
        g.items[i].hash = kavelon_domain::PerceptualHash{hashes[i]};
    g.similarity_threshold = 4;
    return g;
}

TEST_F(SortAndGolden, RunsStepThroughTheSetsAndStartAgainAfterTheLast) {
    app->gallery.gallery = three_series();
    app->gallery.golden_order = kavelon_domain::GoldenOrder::ColdestFirst;
    std::vector<std::string> firsts;
    std::vector<std::string> statuses;
    for (int run = 0; run < 4; ++run) {
        app->run_golden_ratio();
        // Fatal on purpose: the lines below take the front of the comparison, which needs a
        // non-empty set.
        ASSERT_EQ(app->selection.comparison.len(), 2u);
        firsts.push_back(app->selection.comparison.ids().front().text());
        // Keeps the text before the first separator, since the temperature that follows is
        // computed and not fixed by this test.
        statuses.push_back(app->chrome.status.str().substr(0, app->chrome.status.str().find(" ·")));
        EXPECT_TRUE(app->selection.golden);
        EXPECT_EQ(app->gallery.gallery->items[*app->selection.active].id,
                  app->selection.comparison.ids().front());
    }
    EXPECT_EQ(firsts, (std::vector<std::string>{"b1", "c1", "a1", "b1"})) << "coldest (farthest apart) first";
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Golden ratio: selection 1 of 3", "Golden ratio: selection 2 of 3",
                                        "Golden ratio: selection 3 of 3", "Golden ratio: selection 1 of 3"}));
    // The fourth run wrapped round to the first set, so the front selection is the one the status
    // line describes now.
    const int coldest = app->gallery.golden_selections.front().temperature;
    EXPECT_LT(coldest, app->gallery.golden_selections.back().temperature);
    EXPECT_EQ(app->chrome.status.str().substr(app->chrome.status.str().find(" ·")),
              " · frames: 2 · temperature " + std::to_string(coldest));
}

TEST_F(SortAndGolden, WithoutSeriesTheRunSaysSoAndLeavesTheSelection) {
    app->gallery.gallery = make_gallery({{"a"}, {"b"}});
    (void)app->selection.comparison.add(PhotoId("b"));
    // A position left over from earlier sets; the run must put it back to 0 even though it finds
    // nothing to load.
    app->gallery.golden_index = 5;
    app->run_golden_ratio();
    EXPECT_EQ(app->chrome.status, "Golden ratio: no selections from similar frames");
    EXPECT_EQ(app->gallery.golden_index, 0u);
    EXPECT_EQ(app->selection.comparison.ids().front(), PhotoId("b"));
    EXPECT_FALSE(app->selection.golden);
}

TEST_F(SortAndGolden, ALoadedSetReplacesTheWholeSelection) {
    app->gallery.gallery = make_gallery({{"a"}, {"b"}, {"c"}, {"d"}, {"x"}, {"y"}});
    (void)app->selection.comparison.add(PhotoId("x"));
    (void)app->selection.comparison.add(PhotoId("y"));
    // The braces hold four gallery indices and a temperature of 70. The indices stand for a to d,
    // so x and y, chosen above, must both be gone afterwards.
    app->gallery.golden_selections = {{{0, 1, 2, 3}, 70}};
    // The second argument counts from zero, while the status counts from one: 0 is shown as
    // "selection 1 of 1".
    app->load_golden(app->gallery.golden_selections.front(), 0);
    EXPECT_EQ(
        std::vector<PhotoId>(app->selection.comparison.ids().begin(), app->selection.comparison.ids().end()),
        app_test::photo_ids({"a", "b", "c", "d"}));
    EXPECT_EQ(app->chrome.status, "Golden ratio: selection 1 of 1 · frames: 4 · temperature 70");
}

TEST_F(SortAndGolden, TheCloseKeyClosesOnlyTheTopmostWindow) {
    app->windows.golden_help = true;
    app->windows.database = true;
    app->windows.shortcuts.open = true;
    // A shortcut being recorded belongs to the shortcuts window, so one close must end both.
    app->windows.shortcuts.recording = kavelon_app::RecordingSlot{kavelon_settings::Action::GalleryNext, 0};
    app->catalogue.marks.panel().review_open = true;
    // Listed in the expected closing order, which differs from the order of opening above. The
    // lambdas read the live state, so each can be asked again after every close.
    const std::vector<std::function<bool()>> closed_in_turn = {
        [&] { return !app->catalogue.marks.panel().review_open; },
        [&] { return !app->windows.database; },
        [&] { return !app->windows.shortcuts.open && !app->windows.shortcuts.recording; },
        [&] { return !app->windows.golden_help; },
    };
    // After close number i, windows 0 to i must be shut and the later ones still open. With i = 1
    // the review and the database are closed, the shortcuts and the help are not.
    for (std::size_t i = 0; i < closed_in_turn.size(); ++i) {
        EXPECT_TRUE(app->close_topmost_window());
        for (std::size_t j = 0; j < closed_in_turn.size(); ++j)
            EXPECT_EQ(closed_in_turn[j](), j <= i) << i << j;
    }
    // A fifth call finds nothing open and reports that by false.
    EXPECT_FALSE(app->close_topmost_window());
}

}  // namespace
