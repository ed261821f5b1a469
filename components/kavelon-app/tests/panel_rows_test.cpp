// The edit panel's frame selector, edit row and preset row in a headless
// window.

#include "panel_support.hpp"

namespace {

using kavelon_domain::EditRecipe;
using panel_test::Panel;

// Buttons in the panel's upper rows are found by label and clicked, after which the active frame's
// recipe, the undo stack and the sent renders are compared. Edits go through the history, while
// the choice of frame and the before/after switch change only the view. A recipe written directly
// through recipe() bypasses the history, so a following undo returns exactly to that state.
class PanelRows : public Panel {};

TEST_F(PanelRows, WithoutAnActiveFrameOnlyTheSelectorAndTheHint) {
    probe->active.reset();
    frame();
    EXPECT_TRUE(shows("Frame edit:"));
    EXPECT_TRUE(shows("f0.jpg") && shows("f1.jpg"));
    EXPECT_TRUE(shows("Select a frame to apply edits."));
    for (const char* absent : {"Presets:", "Light and tone", "Difference", "Publishing", "Before/After"})
        EXPECT_FALSE(shows(absent)) << absent;
}

TEST_F(PanelRows, TheSelectorMovesTheActiveFrameInTheSamePass) {
    probe->active.reset();
    frame();
    // ImGui does not draw what follows ##, but it is part of the widget's id, so frames with equal
    // file names still get separate buttons.
    click(id("f1.jpg##frame1"));
    EXPECT_EQ(probe->active, 1u);
    // No extra frame() is needed after the click: the rows below the selector already see the new
    // active frame in that pass.
    EXPECT_TRUE(shows("Presets:"));
    EXPECT_TRUE(probe.sent().empty()) << "no crop tool, nothing to render";

    probe->crop_tool = true;
    click(id("f1.jpg##frame1"));
    EXPECT_TRUE(probe.sent().empty()) << "the active frame's button changes nothing";
    click(id("f0.jpg##frame0"));
    EXPECT_EQ(probe->active, 0u);
    // The frame that is left goes first and the newly active one second, because the crop tool
    // changes how each of them is displayed.
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{1, 0})) << "both re-rendered while cropping";
}

// The count stays within 0 to 3: a turn back from 0 gives 3 instead of -1, and a turn forward from
// 3 gives 0. The two clicks remain two separate undo steps.
TEST_F(PanelRows, RotationWrapsAroundInQuarterTurns) {
    click(id("\u27F2 \u221290\u00B0"));
    EXPECT_EQ(recipe().rotation_quarters, 3);
    recipe().rotation_quarters = 3;
    click(id("\u27F3 +90\u00B0"));
    EXPECT_EQ(recipe().rotation_quarters, 0);
    EXPECT_EQ(probe->undo_stack.size(), 2u);
}

TEST_F(PanelRows, ResetGivesTheNeutralRecipeAndUndoBringsItBack) {
    EditRecipe edited;
    edited.crop = {0.1f, 0.1f, 0.6f, 0.6f};
    edited.straighten = 3.0f;
    edited.rotation_quarters = 1;
    edited.set_exposure(0.4f);
    recipe() = edited;
    frame();
    EXPECT_TRUE(shows("Undo (Ctrl+Z)"));
    EXPECT_TRUE(shows("Redo (Ctrl+Y)")) << "the key table's single chord";
    click(id("Reset"));
    EXPECT_TRUE(recipe().is_identity());
    // The shortcut is part of the label and therefore of the id, so other key bindings would
    // require another string here.
    click(id("Undo (Ctrl+Z)"));
    EXPECT_EQ(recipe(), edited);
    click(id("Redo (Ctrl+Y)"));
    EXPECT_TRUE(recipe().is_identity());
}

TEST_F(PanelRows, HistoryButtonsWithoutChordsAndWithNothingToDo) {
    // A dash leaves the action without a chord, and the label then loses its parentheses.
    probe->keybindings = kavelon_settings::KeyBindings::decode("compare.undo=-;compare.redo=-;");
    frame();
    ASSERT_TRUE(find(id("Undo"))) << "the bare label";
    EXPECT_FALSE(enabled(id("Undo"))) << "nothing to undo";
    probe->set_recipe(0, kavelon_edit::test::exposure(0.3f));
    probe->commit_edit();
    EXPECT_FALSE(enabled(id("Redo")));
    click(id("Undo"));
    EXPECT_TRUE(recipe().is_identity());
    EXPECT_FALSE(enabled(id("Undo")));
    click(id("Redo"));
    EXPECT_EQ(recipe().exposure, 0.3f);
}

TEST_F(PanelRows, PresetsReplaceTheLookAndKeepTheFraming) {
    EditRecipe framed;
    framed.crop = {0.2f, 0.1f, 0.5f, 0.7f};
    framed.straighten = -2.5f;
    framed.rotation_quarters = 2;
    framed.set_vibrance(0.7f);
    framed.curves.blue.add_point(0.4f, 0.6f);
    recipe() = framed;
    frame();
    click(id("Contrast"));
    // The expected recipe is the preset itself with the three framing values copied in, so
    // vibrance and the blue curve must not survive the click.
    EditRecipe expected = kavelon_domain::recipe(kavelon_domain::BuiltinPreset::Contrast);
    expected.crop = framed.crop;
    expected.straighten = framed.straighten;
    expected.rotation_quarters = 2;
    EXPECT_EQ(recipe(), expected) << "curves and every look value replaced";
    // The step count is taken after the first click. The second one produces the same recipe,
    // which is rendered again but adds nothing to undo.
    const std::size_t steps = probe->undo_stack.size();
    (void)probe.sent();
    click(id("Contrast"));
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0})) << "the second click still commits";
    EXPECT_EQ(probe->undo_stack.size(), steps) << "but records no step";
}

TEST_F(PanelRows, AutoEnhanceWaitsForTheWorkersSuggestion) {
    EditRecipe suggestion;
    suggestion.set_exposure(0.25f);
    suggestion.set_shadows(0.3f);
    probe->entries[0].auto_recipe = suggestion;
    // The position is taken once and reused, so the same spot is pressed while the button is
    // disabled and again while it is enabled.
    const auto at = find(id("Auto-enhance"));
    ASSERT_TRUE(at);
    probe->entries[0].auto_recipe.reset();
    recipe().rotation_quarters = 1;
    EXPECT_FALSE(enabled(id("Auto-enhance")));
    press_at(*at);
    EXPECT_EQ(recipe().exposure, 0.0f) << "disabled without a suggestion";
    probe->entries[0].auto_recipe = suggestion;
    press_at(*at);
    EXPECT_EQ(recipe().exposure, 0.25f);
    EXPECT_EQ(recipe().shadows, 0.3f);
    // The suggestion itself has no rotation, so the turn survives because the framing is kept, as
    // with presets.
    EXPECT_EQ(recipe().rotation_quarters, 1);
}

// The switch covers all frames, not just the active one, and since it alters no recipe there is
// nothing to undo.
TEST_F(PanelRows, BeforeAfterRendersEveryFrameOutsideTheHistory) {
    click(id("Before/After"));
    EXPECT_TRUE(probe->before_after);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(probe->can_undo());
    click(id("Before/After"));
    EXPECT_FALSE(probe->before_after);
}

TEST_F(PanelRows, GroupsAreColumnsBesideTheViewAndRowsOnTop) {
    const auto natural = find(id("Natural"));
    const auto contrast = find(id("Contrast"));
    ASSERT_TRUE(natural && contrast);
    EXPECT_LT(natural->y, contrast->y);
    EXPECT_EQ(natural->x, contrast->x);

    probe->edit_side = kavelon_settings::EditPanelSide::Top;
    frame();
    // The buttons have to be looked up again because the new side moves them. Whether Auto-enhance
    // wraps depends on the width of the test window.
    const auto natural_on_top = find(id("Natural"));
    const auto contrast_on_top = find(id("Contrast"));
    const auto auto_enhance = find(id("Auto-enhance"));
    ASSERT_TRUE(natural_on_top && contrast_on_top && auto_enhance);
    EXPECT_EQ(natural_on_top->y, contrast_on_top->y);
    EXPECT_LT(natural_on_top->x, contrast_on_top->x);
    EXPECT_GT(auto_enhance->y, natural_on_top->y) << "the row wraps before what does not fit";
}

}  // namespace
