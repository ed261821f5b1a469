/*
 * Tests the app's two separate selections: the comparison set that toggle_selection builds,
 * limited to four frames, and the checked frames that actions such as copying work on. The fixture
 * drives a real app object, then reads back its ordered id lists, the status line and the golden
 * flag. Small galleries are built from id texts, so expected results can be written as plain
 * lists. The last test exercises the selection area by itself, without an app.
 */
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using kavelon_domain::PhotoId;

std::vector<PhotoId> ids(std::initializer_list<const char*> texts) {
    std::vector<PhotoId> out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
}

// Each text becomes both the id and the name of its item, so a search by name can be checked
// against ids.
kavelon_gallery::Gallery gallery_of(std::initializer_list<const char*> texts) {
    kavelon_gallery::Gallery g;
    for (const char* t : texts) {
        kavelon_gallery::GalleryItem item;
        item.id = PhotoId(t);
        item.name = t;
        g.items.push_back(std::move(item));
    }
    return g;
}

class ComparisonSelection : public app_test::AppFixture {
protected:
    std::vector<PhotoId> selected() const {
        const auto span = app->selection.comparison.ids();
        return {span.begin(), span.end()};
    }
};

TEST_F(ComparisonSelection, CountsUpToFourAndRefusesAFifthWithTheLimitText) {
    for (const char* id : {"a", "b", "c", "d"}) app->toggle_selection(PhotoId(id));
    EXPECT_EQ(app->chrome.status, "Selected: 4 / 4");
    // Set by hand after the four picks, so that the check below shows the refused fifth toggle
    // clearing it.
    app->selection.golden = true;
    app->toggle_selection(PhotoId("e"));
    EXPECT_EQ(selected(), ids({"a", "b", "c", "d"}));
    EXPECT_EQ(app->chrome.status, "You can select at most 4 frames.");
    EXPECT_FALSE(app->selection.golden);  // even a refused toggle is a manual one
    i18n::set_current_lang(i18n::Lang::Ru);
    app->toggle_selection(PhotoId("e"));
    EXPECT_EQ(app->chrome.status, "Можно выбрать не более 4 кадров.");
}

TEST_F(ComparisonSelection, RemovingAFrameKeepsTheOthersInOrder) {
    for (const char* id : {"a", "b", "c"}) app->toggle_selection(PhotoId(id));
    app->selection.golden = true;
    app->toggle_selection(PhotoId("b"));
    EXPECT_EQ(selected(), ids({"a", "c"}));
    EXPECT_EQ(app->chrome.status, "Selected: 2 / 4");
    EXPECT_FALSE(app->selection.golden);
    app->toggle_selection(PhotoId("b"));  // back in, at the end
    EXPECT_EQ(selected(), ids({"a", "c", "b"}));
}

struct TargetCase {
    const char* name;
    bool with_gallery;
    std::optional<std::size_t> viewer;
    std::vector<const char*> checked;
    std::optional<std::size_t> active;
    std::vector<const char*> expected;
};

TEST_F(ComparisonSelection, ActionTargetsAreTheViewerFrameThenTheCheckedThenTheActive) {
    // The viewer index comes first, then the checked ids, then the active index. An index past the
    // end counts as absent: with the three items a, b, c, viewer index 7 falls through to the
    // checked c, and active index 3 yields nothing.
    const TargetCase cases[] = {
        {"viewer wins over checked", true, 0, {"c", "b"}, 1, {"a"}},
        {"checked in pick order", true, std::nullopt, {"c", "a"}, 1, {"c", "a"}},
        {"stale viewer index", true, 7, {"c"}, 1, {"c"}},
        {"active frame", true, std::nullopt, {}, 1, {"b"}},
        {"stale active index", true, std::nullopt, {}, 3, {}},
        {"no gallery", false, 0, {}, 0, {}},
        {"nothing at all", true, std::nullopt, {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // Dropped before each case, or the case without a gallery would still find the items of
        // the one before.
        app->gallery.gallery.reset();
        if (c.with_gallery) app->gallery.gallery = gallery_of({"a", "b", "c"});
        app->viewer.open_index = c.viewer;
        app->selection.checked.clear();
        for (const char* id : c.checked) app->selection.checked.emplace_back(id);
        app->selection.active = c.active;
        std::vector<PhotoId> expected;
        for (const char* id : c.expected) expected.emplace_back(id);
        EXPECT_EQ(app->copy_target_ids(), expected) << c.name;
    }
}

TEST_F(ComparisonSelection, TheComparisonSetIsNoActionTarget) {
    app->gallery.gallery = gallery_of({"a", "b"});
    app->toggle_selection(PhotoId("a"));
    EXPECT_TRUE(app->copy_target_ids().empty());
}

TEST_F(ComparisonSelection, SelectAllChecksOnlyTheVisibleFramesInDisplayOrder) {
    // A frame checked beforehand shows both that the call without a gallery leaves it alone and
    // that the later one replaces it.
    app->selection.check_only(ids({"x"}));
    app->select_all_visible();  // no gallery: nothing changes
    EXPECT_EQ(app->selection.checked, ids({"x"}));
    auto g = gallery_of({"keep-b", "drop", "keep-a", "keep-b"});  // a repeated id is checked once
    app->gallery.gallery = std::move(g);
    // The search leaves keep-b, keep-a, keep-b; the second keep-b is skipped, so the result
    // follows the gallery order and not the alphabet.
    app->gallery.search.name = "keep";
    app->select_all_visible();
    EXPECT_EQ(app->selection.checked, ids({"keep-b", "keep-a"}));
    // The list and the set must change together, so the old id has to be gone from the set as
    // well.
    EXPECT_FALSE(app->selection.checked_set.contains(PhotoId("x")));
}

TEST(CheckedFrames, CheckOnlyReplacesThemOnceEachInTheGivenOrder) {
    kavelon_app::SelectionArea area;
    area.check_only(ids({"x"}));
    // The first occurrence fixes the place: c, a, then c is skipped, b, then a is skipped, which
    // gives c, a, b.
    const auto wanted = ids({"c", "a", "c", "b", "a"});
    area.check_only(wanted);
    EXPECT_EQ(area.checked, ids({"c", "a", "b"}));
    EXPECT_EQ(area.checked_set, (std::unordered_set<PhotoId>{PhotoId("a"), PhotoId("b"), PhotoId("c")}));
    // An empty list is a valid request and empties both the list and the set.
    area.check_only({});
    EXPECT_TRUE(area.checked.empty());
    EXPECT_TRUE(area.checked_set.empty());
}

}  // namespace
