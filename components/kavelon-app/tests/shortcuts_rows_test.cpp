/*
 * Checks which rows the shortcuts window lists for a search text, a filter and a set of stored key
 * bindings. Each check builds a fresh dialog, asks it for rows and compares them with rows made by
 * the small helpers below. The expected lists include the titles and headings, so they fix the
 * order and grouping as well as the matches. The interface language is global and affects the
 * matching, so the fixture sets it before each test and puts it back after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_app/windows/shortcuts_dialog.hpp"

namespace kavelon_app {
namespace {

}  // namespace

// Failures name the rows.
void PrintTo(const Row& row, std::ostream* out) {
    // GoogleTest finds this function through the namespace of Row, which is why it stands outside
    // the unnamed namespaces around it.
    switch (row.kind) {
        case Row::Kind::Titles: *out << "titles"; break;
        case Row::Kind::Heading: *out << "heading " << static_cast<int>(row.group); break;
        case Row::Kind::Action: *out << Action::id(row.action); break;
        case Row::Kind::GesturesHeading: *out << "gestures"; break;
        case Row::Kind::Gesture: *out << "gesture " << row.gesture; break;
    }
}

namespace {

class ShortcutRows : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // The stored text uses the saved form of the bindings: "viewer.fit=F7:;" puts F7 on that
    // action, "compare.undo=-;" clears its chord, and an empty text leaves the defaults.
    std::vector<Row> rows(std::string query, Filter filter = Filter::all(), std::string stored = "") {
        ShortcutsDialog dialog;
        dialog.query = std::move(query);
        dialog.filter = filter;
        return dialog.rows(KeyBindings::decode(stored));
    }
};

// A default Row is the titles row, which is expected at the front even when nothing matches.
Row titles() { return {}; }
Row heading(Group g) { return {Row::Kind::Heading, g}; }
// A row for an action takes no group from its heading, so the group here is a filler; gesture()
// below fills the fields it does not use in the same way.
Row action(Action a) { return {Row::Kind::Action, Group::Global, a}; }
Row gestures_heading() { return {Row::Kind::GesturesHeading}; }
Row gesture(std::size_t i) { return {Row::Kind::Gesture, Group::Global, Action::GallerySelect, i}; }

std::vector<Action> actions_of(const std::vector<Row>& rows) {
    std::vector<Action> out;
    for (const Row& r : rows) {
        if (r.kind == Row::Kind::Action) out.push_back(r.action);
    }
    return out;
}

bool lists(const std::vector<Action>& actions, Action a) {
    return std::find(actions.begin(), actions.end(), a) != actions.end();
}

TEST_F(ShortcutRows, QueriesInEnglish) {
    // A match brings its heading along: "  CTRL+A  " is trimmed and lower-cased to "ctrl+a", then
    // finds one gallery action and gesture 12, each under its own heading. Groups without a match
    // show no heading.
    const struct {
        std::string_view what;
        std::string query;
        std::string stored;
        std::vector<Row> want;
    } cases[] = {
        {"trimmed and lower-cased, by keyword and chord label, and a gesture", "  CTRL+A  ", "",
         {titles(), heading(Group::Gallery), action(Action::GallerySelectAll), gestures_heading(), gesture(12)}},
        {"the Esc label and the close keywords", "esc", "",
         {titles(), heading(Group::Gallery), action(Action::GalleryClearMarks), heading(Group::Viewer),
          action(Action::ViewerClose), heading(Group::Comparison), action(Action::CompareExit),
          heading(Group::Dialog), action(Action::DialogClose)}},
        {"nothing", "no such thing", "", {titles()}},
        {"an effective chord", "f7", "viewer.fit=F7:;", {titles(), heading(Group::Viewer), action(Action::ViewerFit)}},
        {"a default chord that was cleared still finds its action", "ctrl+z", "compare.undo=-;",
         {titles(), heading(Group::Comparison), action(Action::CompareUndo)}},
        {"a gesture by its description", "before/after", "",
         {titles(), heading(Group::Comparison), action(Action::CompareShowOriginal), gestures_heading(),
          gesture(13)}},
        {"the digit zoom row's own label", "1 \u2026", "", {titles(), gestures_heading(), gesture(7)}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.query, Filter::all(), c.stored), c.want) << c.what;
}

// The base tables lower-case Cyrillic, so a keyword typed in capitals is
// found; the context labels are matched in the interface language.
TEST_F(ShortcutRows, QueriesInRussian) {
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(rows("КОРЗИНА"), (std::vector<Row>{titles(), heading(Group::Gallery), action(Action::GalleryMarkRejected)}));
    // The query names the context itself, so the action is found by its group's label. The English
    // word for that label finds nothing while the interface is Russian.
    EXPECT_EQ(actions_of(rows("ДИАЛОГИ")), std::vector<Action>{Action::DialogClose});
    EXPECT_EQ(rows("dialogs"), std::vector<Row>{titles()});
}

TEST_F(ShortcutRows, EveryActionOnceUnderItsPrimaryContextThenTheGestures) {
    const std::vector<Row> all = rows("");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), titles());
    std::vector<Action> listed = actions_of(all);
    // The dialog orders actions by context, so they are sorted by value before the comparison with
    // the full list. Equality then rules out both missing and repeated actions.
    std::sort(listed.begin(), listed.end(), [](Action a, Action b) { return a.operator Action::Value() < b; });
    EXPECT_EQ(listed, std::vector<Action>(Action::ALL.begin(), Action::ALL.end()));
    std::vector<Group> headings;
    // Holds the group of the last heading passed, which must be the first context of each action
    // until the next heading.
    Group under = Group::Global;
    for (const Row& r : all) {
        if (r.kind == Row::Kind::Heading) {
            headings.push_back(r.group);
            under = r.group;
        }
        if (r.kind == Row::Kind::Action) {
            EXPECT_EQ(Action::contexts(r.action).front(), under) << Action::id(r.action);
        }
    }
    EXPECT_EQ(headings, (std::vector<Group>(kavelon_settings::ALL_GROUPS.begin(), kavelon_settings::ALL_GROUPS.end())));
    // The 15 rows are one heading and 14 gestures, so this number has to change along with the
    // gesture table.
    std::vector<Row> tail(all.end() - 15, all.end());
    std::vector<Row> want{gestures_heading()};
    for (std::size_t i = 0; i < GESTURES.size(); ++i) want.push_back(gesture(i));
    EXPECT_EQ(tail, want);
}

TEST_F(ShortcutRows, FilterByContextOrGestures) {
    const std::vector<Row> comparison = rows("", Filter::of(Group::Comparison));
    EXPECT_EQ(comparison.front(), titles());
    // With a single context chosen there are no headings, so everything after the titles row must
    // be an action.
    for (std::size_t i = 1; i < comparison.size(); ++i) {
        ASSERT_EQ(comparison[i].kind, Row::Kind::Action);
        EXPECT_EQ(Action::contexts(comparison[i].action).front(), Group::Comparison);
    }
    const std::vector<Action> listed = actions_of(comparison);
    // Despite their names, these four have Comparison as their first context, and that is what the
    // filter goes by.
    for (Action a : {Action::GalleryRowUp, Action::GalleryRowDown, Action::GalleryPageUp, Action::GalleryPageDown}) {
        EXPECT_TRUE(lists(listed, a)) << Action::id(a);
    }
    EXPECT_FALSE(lists(listed, Action::CopyToFolder));
    EXPECT_TRUE(lists(actions_of(rows("", Filter::of(Group::Gallery))), Action::CopyToFolder));

    EXPECT_EQ(rows("zoom", Filter::of(Group::Viewer)),
              (std::vector<Row>{titles(), action(Action::ViewerZoomIn), action(Action::ViewerZoomOut)}));
    // The gestures filter keeps its heading, unlike a context filter, and leaves out the two zoom
    // actions found above.
    EXPECT_EQ(rows("zoom", Filter::gestures()), (std::vector<Row>{titles(), gestures_heading(), gesture(6),
                                                                   gesture(7), gesture(8)}));
    // Without the filter "esc" finds four actions, but no gesture matches it, so only the titles
    // remain.
    EXPECT_EQ(rows("esc", Filter::gestures()), std::vector<Row>{titles()});
}

}  // namespace
}  // namespace kavelon_app
