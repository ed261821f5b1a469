/*
 * Feeds key presses to compare::handle_keys and checks what they do to a comparison of four frames
 * and to the CompareOutcome it fills. Cases are table rows: run builds a view, brings it to a
 * fixed starting state, lets the row's setup change that, hands over all the row's keys as one
 * input and calls the row's check. Lasting effects are read from the Comparison; closing, removed
 * frames and the step to the next selection are read from the outcome. Several keys in one row
 * therefore test precedence within a frame, not a sequence over time.
 */
#include <gtest/gtest.h>

#include <functional>

#include "compare_support.hpp"
#include "kavelon_app/compare/view_rules.hpp"

namespace {

namespace compare = kavelon_app::compare;
using compare_test::CTRL;
using compare_test::Key;
using compare_test::NONE;
using compare_test::press;
using compare_test::ProbedView;
using compare_test::SHIFT;
using kavelon_edit::CompareOutcome;
using kavelon_edit::Comparison;

// One case. run calls both functions without testing them, and an empty std::function throws when
// called, so a row with nothing to prepare still passes windowed, which repeats a value run has
// already set.
struct Row {
    const char* name;
    std::function<void(Comparison&)> setup;
    compare_test::Presses keys;
    std::function<void(const Comparison&, const CompareOutcome&)> check;
};

void windowed(Comparison& v) { v.fullscreen = false; }

// Four frames, out of full screen, frame 1 active, nothing synchronised.
void run(const Row& row) {
    // A new probe per row keeps the recipes, marks and history of one case out of the next. view
    // refers into it, so the probe has to live until the check has run.
    ProbedView probe(4);
    Comparison& view = *probe;
    // The baseline comes before row.setup so that a setup can override it, as the full-screen rows
    // and those that reset active do. Placed after the setup, these lines would undo it.
    view.fullscreen = false;
    view.active = 1;
    view.sync_view = view.sync_edits = view.sync_crop = false;
    row.setup(view);
    (void)probe.sent();
    CompareOutcome outcome;
    compare::handle_keys(view, row.keys.input(), outcome);
    SCOPED_TRACE(row.name);
    row.check(view, outcome);
}

// Escape takes away one layer per frame: full screen, the crop tool, then the view itself. The
// close flag staying false in the first two rows shows that one press does not fall through to
// closing.
TEST(CompareKeys, EscapeLeavesOneThingAtATime) {
    const Row rows[] = {
        {"full screen only ends", [](Comparison& v) { v.fullscreen = true; }, press({{Key::Escape, NONE}}),
         [](const Comparison& v, const CompareOutcome& o) {
             EXPECT_FALSE(v.fullscreen);
             EXPECT_FALSE(o.close);
         }},
        {"then the crop tool", [](Comparison& v) { v.crop_tool = true; }, press({{Key::Escape, NONE}}),
         [](const Comparison& v, const CompareOutcome& o) {
             EXPECT_FALSE(v.crop_tool);
             EXPECT_FALSE(o.close);
         }},
        {"then the view, and later rows wait", windowed,
         press({{Key::Escape, NONE}, {Key::CloseBracket, NONE}, {Key::Delete, NONE}}),
         [](const Comparison& v, const CompareOutcome& o) {
             EXPECT_TRUE(o.close);
             // Had the closing Escape let the other keys through, the right bracket would have
             // left frame 1 at one quarter turn and Delete would have set its mark to 1.
             EXPECT_EQ(v.entries[1].recipe.rotation_quarters, 0);
             EXPECT_EQ(v.marks[1], 0);
         }},
    };
    for (const Row& row : rows) run(row);
}

TEST(CompareKeys, SwitchesAndThePanel) {
    const Row rows[] = {
        {"F11 switches full screen", windowed, press({{Key::F11, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_TRUE(v.fullscreen); }},
        {"V, K switch their sync", windowed, press({{Key::V, NONE}, {Key::K, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_TRUE(v.sync_view);
             EXPECT_TRUE(v.sync_crop);
             EXPECT_FALSE(v.sync_edits);
         }},
        {"P turns edit sync on with the active recipe everywhere",
         [](Comparison& v) { v.entries[1].recipe = compare_test::rotated(2); }, press({{Key::P, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_TRUE(v.sync_edits);
             // The setup turned frame 1 alone, so a 2 on all four frames means that P copied the
             // active recipe while switching the sync on, without waiting for a next edit.
             for (const auto& e : v.entries) EXPECT_EQ(e.recipe.rotation_quarters, 2);
         }},
        {"E in full screen shows the panel", [](Comparison& v) { v.fullscreen = true; }, press({{Key::E, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_FALSE(v.fullscreen);
             EXPECT_TRUE(v.panel_shown);
             EXPECT_EQ(v.edit_panel, kavelon_settings::EditPanelMode::Shown);
         }},
        {"E ends the automatic mode", [](Comparison& v) { v.panel_shown = true; }, press({{Key::E, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_FALSE(v.panel_shown);
             // panel_shown is what is on screen and edit_panel the chosen mode. The press has to
             // change both: a mode left at Automatic could bring the panel back in a large window.
             EXPECT_EQ(v.edit_panel, kavelon_settings::EditPanelMode::Hidden);
         }},
        {"G, I, H switch grid, capture data and histogram", windowed,
         press({{Key::G, NONE}, {Key::I, NONE}, {Key::H, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_TRUE(v.overlay.visible);
             EXPECT_TRUE(v.show_exif);
             EXPECT_TRUE(v.show_histogram);
         }},
    };
    for (const Row& row : rows) run(row);
}

TEST(CompareKeys, ZoomKeysActOnTheActiveFrame) {
    const Row rows[] = {
        {"zoom in at the limit", [](Comparison& v) { v.entries[1].zoom = 8.0f; }, press({{Key::Plus, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_FLOAT_EQ(v.entries[1].zoom, 8.0f); }},
        {"digit 0 is 1000 % clamped", windowed, press({{Key::Num0, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             // Digit 0 asks for a zoom of 10.0, which the limit cuts to 8.0. Frame 0 stays at 1.0
             // because the view is not synchronised in this row.
             EXPECT_FLOAT_EQ(v.entries[1].zoom, 8.0f);
             EXPECT_FLOAT_EQ(v.entries[0].zoom, 1.0f);
         }},
        {"actual size from the fit scale", [](Comparison& v) { v.entries[1].fit_scale = 0.25f; },
         press({{Key::A, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_FLOAT_EQ(v.entries[1].zoom, 4.0f); }},
        {"fit everywhere while the view is synchronised",
         [](Comparison& v) {
             // The pan of 5, 5 gives the fit something to clear in every frame. Starting from 0, 0
             // the check would pass even if B reached frame 1 alone.
             v.sync_view = true;
             for (auto& e : v.entries) e.pan = {5, 5};
         },
         press({{Key::B, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             for (const auto& e : v.entries) EXPECT_EQ(e.pan, (kavelon_edit::Pan{0, 0}));
         }},
        {"no active frame, no zoom", [](Comparison& v) { v.active.reset(); }, press({{Key::Minus, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             for (const auto& e : v.entries) EXPECT_FLOAT_EQ(e.zoom, 1.0f);
         }},
    };
    for (const Row& row : rows) run(row);
}

// Rotation counts quarter turns modulo four: one step right from 0 gives 1, one step left gives 3.
// With both brackets in one frame only the left one acts; applying both would have ended at 0.
TEST(CompareKeys, EditsAndHistory) {
    const Row rows[] = {
        {"left wins over right", windowed, press({{Key::OpenBracket, NONE}, {Key::CloseBracket, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_EQ(v.entries[1].recipe.rotation_quarters, 3); }},
        {"right turns a quarter", windowed, press({{Key::CloseBracket, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_EQ(v.entries[1].recipe.rotation_quarters, 1);
             EXPECT_EQ(v.entries[0].recipe.rotation_quarters, 0);
         }},
        {"R resets the active frame", [](Comparison& v) { v.entries[1].recipe = compare_test::rotated(2); },
         press({{Key::R, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_TRUE(v.entries[1].recipe.is_identity()); }},
        {"undo then redo in one frame",
         [](Comparison& v) {
             v.set_recipe(1, compare_test::rotated(1));
             v.commit_edit();
         },
         press({{Key::Z, CTRL}, {Key::Y, CTRL}}),
         [](const Comparison& v, const CompareOutcome&) {
             // Undo is handled before redo: the rotation goes from 1 to 0 and back to 1, and the
             // step is on the undo stack again. In the opposite order redo would find nothing to
             // repeat and undo would leave 0.
             EXPECT_EQ(v.entries[1].recipe.rotation_quarters, 1);
             EXPECT_EQ(v.undo_stack.size(), 1u);
         }},
        {"Shift+B shows the originals", windowed, press({{Key::B, SHIFT}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_TRUE(v.before_after); }},
    };
    for (const Row& row : rows) run(row);
}

// Switching the difference on takes the active frame as reference, or frame 0 when none is active.
// A reference that is already set is kept: in the last row it stays at 3, and plain D, which alone
// would have moved it to 1, is ignored.
TEST(CompareKeys, ReferenceAndDifference) {
    const Row rows[] = {
        {"difference on takes the active frame as reference", windowed, press({{Key::D, SHIFT}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_TRUE(v.difference.enabled);
             EXPECT_EQ(v.reference, 1u);
         }},
        {"without an active frame, the first", [](Comparison& v) { v.active.reset(); }, press({{Key::D, SHIFT}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_EQ(v.reference, 0u); }},
        {"D makes the active frame the reference", [](Comparison& v) { v.reference = 3; }, press({{Key::D, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_EQ(v.reference, 1u); }},
        {"both in one frame: only the difference acts", [](Comparison& v) { v.reference = 3; },
         press({{Key::D, NONE}, {Key::D, SHIFT}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_TRUE(v.difference.enabled);
             EXPECT_EQ(v.reference, 3u);
         }},
    };
    for (const Row& row : rows) run(row);
}

// Marks hold one number per frame: 0 for no verdict, 1 for deletion, 2 for the keeper. Naming a
// keeper settles the whole group, so W on frame 1 also marks the other three for deletion.
TEST(CompareKeys, VerdictsRemovalAndTheGoldenWalk) {
    const Row rows[] = {
        {"Delete marks the active frame", windowed, press({{Key::Delete, NONE}}),
         [](const Comparison& v, const CompareOutcome&) {
             EXPECT_EQ(v.marks, (std::vector<std::uint8_t>{0, 1, 0, 0}));
             EXPECT_TRUE(v.marks_changed);
         }},
        {"W makes it the keeper", windowed, press({{Key::W, NONE}}),
         [](const Comparison& v, const CompareOutcome&) { EXPECT_EQ(v.marks, (std::vector<std::uint8_t>{1, 2, 1, 1})); }},
        {"Backspace removes it", windowed, press({{Key::Backspace, NONE}}),
         [](const Comparison& v, const CompareOutcome& o) {
             EXPECT_EQ(v.entries.size(), 3u);
             // Ends this check before removed[0] is read if nothing was removed. It returns from
             // the lambda only, so the remaining rows still run.
             ASSERT_EQ(o.removed.size(), 1u);
             // The expected id comes from a newly built list of the same four frames, because
             // after the removal index 1 in the view belongs to another frame.
             EXPECT_EQ(o.removed[0].text(), kavelon_edit::test::frames(4)[1].id.text());
         }},
        {"the single editor keeps its frame", [](Comparison& v) { v.single_editor = true; },
         press({{Key::Backspace, NONE}}),
         [](const Comparison& v, const CompareOutcome& o) {
             EXPECT_EQ(v.entries.size(), 4u);
             EXPECT_TRUE(o.removed.empty());
         }},
        {"golden key outside golden mode does nothing", windowed, press({{Key::Space, CTRL}}),
         [](const Comparison&, const CompareOutcome& o) { EXPECT_FALSE(o.next_selection); }},
        {"golden key in golden mode", [](Comparison& v) { v.golden_mode = true; }, press({{Key::Space, CTRL}}),
         [](const Comparison&, const CompareOutcome& o) { EXPECT_TRUE(o.next_selection); }},
    };
    for (const Row& row : rows) run(row);
}

}  // namespace
