/*
 * Checks the menu of a comparison cell as data: menu_items and submenu_items turn a CellContext
 * into a list of MenuItem values, and nothing is drawn. An item carries its label, its ticked,
 * enabled or selected state and, if it can be chosen, the CellMenu action it yields. The fixture
 * owns the key bindings and the tag catalogue to which the contexts point, so a test changes those
 * first and then builds the items.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

namespace compare = kavelon_app::compare;
using compare::CellContext;
using compare::CellMenu;
using compare::MenuItem;
using compare::Submenu;
using Case = CellMenu::Case;
using kavelon_settings::Action;
using kavelon_settings::KeyBindings;

class CompareMenu : public ::testing::Test {
protected:
    // The language is a global setting, not part of the context. The expected labels are English,
    // and TearDown sets Russian so that the choice does not carry over to tests that run later in
    // the same process.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // The context points to the fixture's bindings and catalogue, so changes made to them after
    // this call still reach the next menu_items. It must not outlive the test.
    CellContext cell() const {
        CellContext c;
        c.key_bindings = &bindings;
        c.tag_catalog = &catalog;
        return c;
    }
    static std::vector<std::string> labels(const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const MenuItem& item : items) out.push_back(item.kind == MenuItem::Kind::Separator ? "---" : item.label);
        return out;
    }
    // Looks an item up by the action it yields, so a label test does not depend on the text it
    // checks; separators and other items that yield nothing are passed over. The result refers
    // into items: a temporary list lasts only to the end of the full expression, so keep the list
    // in a variable if the item is needed later.
    static const MenuItem& find(const std::vector<MenuItem>& items, Case action) {
        const auto it = std::ranges::find_if(items, [&](const MenuItem& i) { return i.yields && i.yields->action == action; });
        EXPECT_NE(it, items.end());
        return *it;
    }

    // GoogleTest builds a new fixture for each test, so a cleared chord or a restored tag does not
    // reach the next one.
    KeyBindings bindings;
    kavelon_tags::TagCatalog catalog;
};

// Compares the whole menu at once, so a moved, added or missing entry fails here. The chords come
// from the default bindings, two of them for Fullscreen. Difference mode is absent because the
// difference is off in a fresh context.
TEST_F(CompareMenu, EntriesOfAComparisonInOrderWithTheirChords) {
    EXPECT_EQ(labels(compare::menu_items(cell())),
              (std::vector<std::string>{"Make active",
                                        "Open in viewer",
                                        "Remove from comparison (Backspace)",
                                        "---",
                                        "To delete (Delete)",
                                        "Keeper (W)",
                                        "---",
                                        "Edit panel (E)",
                                        "Fullscreen (F11, F)",
                                        "Edit panel position",
                                        "Crop",
                                        "Full frame",
                                        "Show EXIF (I)",
                                        "Histogram (H)",
                                        "---",
                                        "⟲ −90°  ([)",
                                        "⟳ +90°  (])",
                                        "Reset (R)",
                                        "Undo (Ctrl+Z)",
                                        "Redo (Ctrl+Y)",
                                        "Before/After (Shift+B)",
                                        "---",
                                        "Sync view",
                                        "Sync edits",
                                        "Sync crop",
                                        "---",
                                        "Grid (G)",
                                        "Safe areas",
                                        "Grid type",
                                        "---",
                                        "Set as reference  (D)",
                                        "Difference  (Shift+D)",
                                        "---",
                                        "Tags"}));
}

TEST_F(CompareMenu, SingleEditorLeavesItsSeparatorsStanding) {
    CellContext c = cell();
    c.single_editor = true;
    // Switched on so that Difference mode would be listed in an ordinary comparison; with the
    // difference off its absence would prove nothing.
    c.difference.enabled = true;
    const std::vector<std::string> got = labels(compare::menu_items(c));
    for (const char* gone : {"Open in viewer", "Remove from comparison (Backspace)", "Sync view", "Set as reference  (D)",
                             "Difference  (Shift+D)", "Difference mode"}) {
        EXPECT_EQ(std::ranges::count(got, gone), 0) << gone;
    }
    const auto after = [&](const char* label) { return *(std::ranges::find(got, label) + 1); };
    EXPECT_EQ(after("Before/After (Shift+B)"), "---");
    // Two separators in a row mean that the whole sync group between them is gone. The same check
    // after Grid type covers the reference and difference group.
    EXPECT_EQ(*(std::ranges::find(got, "Before/After (Shift+B)") + 2), "---");
    EXPECT_EQ(after("Grid type"), "---");
    EXPECT_EQ(*(std::ranges::find(got, "Grid type") + 2), "---");
}

// There are two label forms. Undo gets its chord appended and loses the brackets with it; the
// rotation label puts the chord into a fixed pattern, whose brackets stay and are left empty.
TEST_F(CompareMenu, ClearedChordsGiveBareLabelsAndEmptyPatterns) {
    bindings.set_slot(Action::CompareUndo, 0, kavelon_settings::Slot::Cleared);
    bindings.set_slot(Action::CompareRotateLeft, 0, kavelon_settings::Slot::Cleared);
    const std::vector<MenuItem> items = compare::menu_items(cell());
    EXPECT_EQ(find(items, Case::Undo).label, "Undo");
    EXPECT_EQ(find(items, Case::RotateLeft).label, "⟲ −90°  ()");
}

// Slot 0 keeps its default Ctrl+Y and slot 1 adds a second chord; the label lists them in slot
// order.
TEST_F(CompareMenu, TwoChordsAreJoined) {
    bindings.set_slot(Action::CompareRedo, 1,
                      kavelon_settings::Slot::Chord({true, true, false, kavelon_settings::Key::Z}));
    EXPECT_EQ(find(compare::menu_items(cell()), Case::Redo).label, "Redo (Ctrl+Y, Ctrl+Shift+Z)");
}

TEST_F(CompareMenu, StatesShownTickedAndEnabled) {
    CellContext c = cell();
    // Mark 2 is the keeper and 1 is deletion. One number drives both ticks, so Keeper is ticked
    // here and To delete is not.
    c.mark = 2;
    c.crop_tool = true;
    c.can_redo = true;
    c.overlay.safe_areas = true;
    c.before_after = true;
    std::vector<MenuItem> items = compare::menu_items(c);
    EXPECT_FALSE(find(items, Case::ToggleReject).ticked);
    EXPECT_TRUE(find(items, Case::ToggleKeeper).ticked);
    EXPECT_FALSE(find(items, Case::ToggleCrop).ticked) << "only on the active frame";
    EXPECT_FALSE(find(items, Case::Undo).enabled);
    EXPECT_TRUE(find(items, Case::Redo).enabled);
    EXPECT_TRUE(find(items, Case::ToggleSafeAreas).ticked);
    EXPECT_TRUE(find(items, Case::ToggleBeforeAfter).ticked);
    EXPECT_EQ(find(items, Case::OpenInViewer).hover, "Double-click a frame to inspect it on its own");
    // items does not follow the context, so the menu is built again after this change. The same
    // crop_tool value now shows as a tick because the cell is the active one.
    c.is_active = true;
    EXPECT_TRUE(find(compare::menu_items(c), Case::ToggleCrop).ticked);
}

// The Difference mode entry needs the difference switched on and a cell that is not the reference.
// The three counts cover on without reference (1), on with reference (0) and off without reference
// (0).
TEST_F(CompareMenu, ReferenceFrameAndTheDifferenceMode) {
    CellContext c = cell();
    c.difference.enabled = true;
    const auto mode_entry = [](const std::vector<MenuItem>& items) {
        // Matched by submenu, since find sees only items that yield an action. Counting also
        // catches an entry listed twice.
        return std::ranges::count_if(items, [](const MenuItem& i) { return i.submenu == Submenu::DifferenceMode; });
    };
    EXPECT_EQ(mode_entry(compare::menu_items(c)), 1);
    c.is_reference = true;
    const std::vector<MenuItem> on_reference = compare::menu_items(c);
    EXPECT_EQ(mode_entry(on_reference), 0);
    EXPECT_EQ(find(on_reference, Case::ClearReference).label, "Clear reference");
    c.is_reference = false;
    c.difference.enabled = false;
    EXPECT_EQ(mode_entry(compare::menu_items(c)), 0);
}

// The checks rely on fixed positions: Left is second among the sides, Center third among the grid
// types, Heatmap second and Overlay third among the modes. The current choice is marked selected
// and keeps its action.
TEST_F(CompareMenu, SubmenusShowTheCurrentChoiceAndStillYieldIt) {
    CellContext c = cell();
    c.edit_side = kavelon_settings::EditPanelSide::Left;
    c.overlay.kind = kavelon_domain::OverlayKind::Center;
    // Mode entries yield the whole settings value, so this threshold has to come back with
    // Heatmap; yielding a mode with default settings would lose it.
    c.difference.threshold = 0.2f;
    c.difference.mode = kavelon_domain::DifferenceMode::Overlay;
    const auto sides = compare::submenu_items(Submenu::EditPanelSide, c);
    ASSERT_EQ(sides.size(), 3u);
    EXPECT_EQ(sides[0].label, "Top");
    EXPECT_TRUE(sides[1].selected);
    EXPECT_EQ(*sides[1].yields, CellMenu::panel_side(kavelon_settings::EditPanelSide::Left));
    const auto kinds = compare::submenu_items(Submenu::GridType, c);
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[1].label, "Diagonals");
    EXPECT_TRUE(kinds[2].selected);
    const auto modes = compare::submenu_items(Submenu::DifferenceMode, c);
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_TRUE(modes[2].selected);
    // Only the mode changes; the rest goes back as it was read.
    kavelon_domain::DifferenceSettings expected = c.difference;
    expected.mode = kavelon_domain::DifferenceMode::Heatmap;
    EXPECT_EQ(modes[1].yields->difference, expected);
}

// An empty catalogue still gives one entry, which yields nothing and so cannot be chosen. An
// assigned tag differs in its hover text and selection, and choosing it yields a toggle.
TEST_F(CompareMenu, TagsSubmenuInNameOrderWithAssignedOnesMarked) {
    EXPECT_EQ(compare::submenu_items(Submenu::Tags, cell()).size(), 1u);
    EXPECT_FALSE(compare::submenu_items(Submenu::Tags, cell())[0].yields) << "the dimmed \"No tags\"";
    const auto tag = [](const char* id, const char* name) {
        return kavelon_domain::Tag{kavelon_domain::TagId(id), *kavelon_domain::TagName::parse(name), {10, 20, 30}, 0, true};
    };
    // Restored against the expected order: listed by insertion or by id, zebra would come first.
    catalog.restore(tag("tag-1", "zebra"));
    catalog.restore(tag("tag-2", "Apple"));
    CellContext c = cell();
    // The catalogue supplies the entries and the context's tags decide which are selected, so
    // Apple is listed but not marked.
    c.tags = {tag("tag-1", "zebra")};
    const auto items = compare::submenu_items(Submenu::Tags, c);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "Apple");
    EXPECT_EQ(items[0].hover, "Assign tag");
    EXPECT_FALSE(items[0].selected);
    EXPECT_EQ(items[1].hover, "Clear tag");
    EXPECT_TRUE(items[1].selected);
    EXPECT_EQ(*items[1].yields, CellMenu::toggle_tag(kavelon_domain::TagId("tag-1")));
    EXPECT_EQ(items[1].colour, (kavelon_domain::TagColor{10, 20, 30}));
}

}  // namespace
