/*
 * Checks how a change in one compared frame reaches the others, either through the permanent sync
 * switches or through keys held for a moment. A test sets the switches and frame recipes directly,
 * drives the view through calls such as refresh_temp_sync or set_sync_edits, then reads the
 * entries back. Where rendering matters, sent() is called first so that setup requests do not
 * count, and rendered_frames() then reports what was requested since the previous look.
 */
#include <gtest/gtest.h>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using test::exposure;
using test::ProbedView;

// Ctrl+Alt wins over Ctrl+Shift: with all three keys down the row expects edits to be held and
// view not. Shift or Alt alone holds nothing.
TEST(HeldSync, ChordsHoldOneSynchronisationEach) {
    struct Case {
        bool ctrl, shift, alt;
        bool view, edits, crop, original;
    } cases[] = {
        {false, false, false, false, false, false, false}, {true, false, false, false, false, false, true},
        {true, true, false, true, false, false, false},    {true, false, true, false, true, false, false},
        {true, true, true, false, true, false, false},     {false, true, true, false, false, true, false},
        {false, true, false, false, false, false, false},  {false, false, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        ProbedView v(2);
        v->refresh_temp_sync(HeldInput{c.ctrl, c.shift, c.alt});
        // Labels a failure by its keys, so "101" is Ctrl+Alt.
        const std::string at = std::to_string(c.ctrl) + std::to_string(c.shift) + std::to_string(c.alt);
        EXPECT_EQ(v->held_sync_view, c.view) << at;
        EXPECT_EQ(v->held_sync_edits, c.edits) << at;
        EXPECT_EQ(v->held_sync_crop, c.crop) << at;
        EXPECT_EQ(v->held_original, c.original) << at;
        // Holding a chord never flips a switch.
        EXPECT_TRUE(v->sync_view && v->sync_edits && v->sync_crop);
    }
}

// The first Ctrl hold renders both frames as originals, and the scroll in step 1 renders them
// again as edited. Holding on, or pinching, then requests nothing more. Release in step 4 clears
// the block without a render, since the edits already show, and a fresh hold in step 6 brings the
// originals back.
TEST(HeldSync, AZoomDuringACtrlHoldHidesTheOriginalsUntilRelease) {
    const HeldInput none{};
    const HeldInput ctrl{true, false, false};
    HeldInput ctrl_scroll = ctrl;
    ctrl_scroll.scroll_y = -1.0f;
    HeldInput ctrl_pinch = ctrl;
    ctrl_pinch.zoom_factor = 1.1f;
    HeldInput scroll = none;
    // Scrolling without Ctrl must not set the block, or the next hold would show no originals.
    scroll.scroll_x = 2.0f;
    struct Step {
        HeldInput input;
        bool original, blocked;
        std::vector<std::size_t> rendered;
    } steps[] = {
        {ctrl, true, false, {0, 1}},   {ctrl_scroll, false, true, {0, 1}}, {ctrl, false, true, {}},
        {ctrl_pinch, false, true, {}}, {none, false, false, {}},           {scroll, false, false, {}},
        {ctrl, true, false, {0, 1}},   {none, false, false, {0, 1}},
    };
    ProbedView v(2);
    (void)v.sent();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        v->refresh_temp_sync(steps[i].input);
        EXPECT_EQ(v->held_original, steps[i].original) << "step " << i;
        EXPECT_EQ(v->held_original_blocked, steps[i].blocked) << "step " << i;
        EXPECT_EQ(v.rendered_frames(), steps[i].rendered) << "step " << i;
    }
}

TEST(HeldSync, HeldEditsSpreadAnEditLikeTheSwitch) {
    ProbedView v(3);
    v->sync_edits = false;
    // Ctrl+Alt turns on the held flag while the switch itself stays off, so the spread below can
    // come from the hold alone.
    v->refresh_temp_sync(HeldInput{true, false, true});
    v->set_recipe(0, exposure(0.2f));
    for (const auto& e : v->entries) EXPECT_EQ(e.recipe.exposure, 0.2f);
    EXPECT_FALSE(v->sync_edits);
}

TEST(SyncEdits, TurningItOnCopiesTheActiveRecipeAsOneStep) {
    ProbedView v(3);
    v->sync_edits = false;
    v->entries[0].recipe = exposure(0.1f);
    v->entries[1].recipe = exposure(0.2f);
    // The crop differs from the other frames too, so the comparison below shows that the whole
    // recipe is copied and not just the exposure.
    v->entries[1].recipe.crop = kavelon_domain::NormalizedCrop::make(0.2f, 0.2f, 0.5f, 0.5f);
    v->active = 1;
    (void)v.sent();
    v->set_sync_edits(true);
    for (const auto& e : v->entries) EXPECT_EQ(e.recipe, v->entries[1].recipe);
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{0, 1, 2}));
    // Closes the pending change: two other frames were overwritten, yet one undo must restore
    // both.
    v->commit_edit();
    EXPECT_EQ(v->undo_stack.size(), 1u);
    v->undo();
    EXPECT_EQ(v->entries[0].recipe.exposure, 0.1f);
    EXPECT_EQ(v->entries[2].recipe, EditRecipe{});
}

TEST(SyncEdits, EqualRecipesOrNoActiveFrameChangeNothing) {
    ProbedView v(2);
    v->sync_edits = false;
    EditRecipe slightly_out = exposure(0.3f);
    // The recipes differ as stored but not once normalised, so no frame is rendered and no undo
    // step begins.
    slightly_out.straighten = 0.004f;  // normalises to level
    v->entries[0].recipe = exposure(0.3f);
    v->entries[1].recipe = slightly_out;
    (void)v.sent();
    v->set_sync_edits(true);
    EXPECT_TRUE(v.rendered_frames().empty());
    EXPECT_FALSE(v->pending_snapshot);

    v->sync_edits = false;
    v->entries[1].recipe = exposure(0.9f);
    // Without an active frame there is no recipe to copy from, so 0.9 must survive.
    v->active.reset();
    v->set_sync_edits(true);
    EXPECT_EQ(v->entries[1].recipe.exposure, 0.9f);
    EXPECT_FALSE(v->pending_snapshot);
    // Switching it off, or on while on, only sets the flag.
    v->active = 0;
    v->set_sync_edits(true);
    v->set_sync_edits(false);
    EXPECT_EQ(v->entries[1].recipe.exposure, 0.9f);
}

}  // namespace
}  // namespace kavelon_edit

namespace kavelon_edit {
namespace {

TEST(SyncView, SpreadsZoomAndPanOnlyWhileInEffect) {
    struct Case {
        bool sync, held;
        bool spread;
    } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        test::ProbedView v(3);
        v->sync_view = c.sync;
        v->held_sync_view = c.held;
        v->entries[1].pan = {12.0f, -3.0f};
        v->entries[1].zoom = 2.5f;
        v->spread_view(1);
        // Index 7 is past the three frames and must leave them as they are.
        v->spread_view(7);
        EXPECT_EQ(v->entries[2].zoom == 2.5f, c.spread);
        EXPECT_EQ(v->entries[0].pan == (Pan{12.0f, -3.0f}), c.spread);
        EXPECT_EQ(v->entries[1].zoom, 2.5f);
        // Zoom and pan are not edits, so spreading them opens no undo step.
        EXPECT_FALSE(v->pending_snapshot);
    }
}

}  // namespace
}  // namespace kavelon_edit
