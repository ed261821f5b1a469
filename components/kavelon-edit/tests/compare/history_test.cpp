#include <gtest/gtest.h>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using test::exposure;
using test::ProbedView;

std::vector<float> exposures(Comparison& v) {
    std::vector<float> out;
    for (const auto& e : v.entries) out.push_back(e.recipe.exposure);
    return out;
}

// One gesture of slider steps on a frame, closed as the view closes it.
void drag(Comparison& v, std::size_t frame, std::initializer_list<float> steps) {
    for (float s : steps) v.set_recipe(frame, exposure(s));
    v.commit_edit();
}

TEST(EditHistory, AGestureIsOneStepAndANeutralOneNone) {
    ProbedView v(2);
    drag(*v, 0, {0.1f});
    drag(*v, 0, {0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_EQ(v->undo_stack.size(), 2u);
    drag(*v, 0, {0.9f, 0.5f});  // back where it started
    EXPECT_EQ(v->undo_stack.size(), 2u);
    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.1f, 0.1f}));
    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_FALSE(v->can_undo());
    v->redo();
    v->redo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_FALSE(v->can_redo());
}

TEST(EditHistory, UndoOfAnOpenGestureCommitsItFirst) {
    ProbedView v(2);
    v->sync_edits = false;
    drag(*v, 1, {0.2f});
    v->set_recipe(1, exposure(0.6f));  // still held
    EXPECT_TRUE(v->can_undo());
    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.2f}));
    EXPECT_FALSE(v->pending_snapshot);
    EXPECT_TRUE(v->can_redo());
}

TEST(EditHistory, ANewChangeEmptiesRedo) {
    ProbedView v(2);
    drag(*v, 0, {0.1f});
    drag(*v, 0, {0.2f});
    v->undo();
    EXPECT_TRUE(v->can_redo());
    drag(*v, 0, {0.3f});
    EXPECT_FALSE(v->can_redo());
    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.1f, 0.1f}));
}

TEST(EditHistory, KeepsTheNewestHundredSteps) {
    ProbedView v(2);
    for (int i = 1; i <= 101; ++i) drag(*v, 0, {0.001f * i});
    int undone = 0;
    while (v->can_undo()) {
        v->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    // The first step is gone: the oldest state left is the one after it.
    EXPECT_EQ(v->entries[0].recipe.exposure, 0.001f);
    int redone = 0;
    while (v->can_redo()) {
        v->redo();
        ++redone;
    }
    EXPECT_EQ(redone, 100);
    EXPECT_NEAR(v->entries[0].recipe.exposure, 0.101f, 1e-6);
}

TEST(EditHistory, UndoRestoresTheActiveFrameAndRendersEveryFrame) {
    ProbedView v(3);
    v->sync_edits = false;
    v->active = 2;
    drag(*v, 2, {0.4f});
    v->active = 0;
    (void)v.sent();
    v->undo();
    EXPECT_EQ(v->active, 2u);
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{0, 1, 2}));
    v->redo();
    EXPECT_EQ(v->active, 0u);
}

TEST(EditHistory, ASynchronisedStepIsUndoneOnEveryFrame) {
    ProbedView v(3);
    v->sync_edits = false;
    drag(*v, 0, {0.1f});
    drag(*v, 1, {0.2f});
    v->sync_edits = true;
    drag(*v, 2, {0.7f});
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.7f, 0.7f, 0.7f}));
    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.1f, 0.2f, 0.0f}));
}

// Undo after a frame left the view never writes one photo's recipe onto
// another frame.
TEST(EditHistory, UndoNeverCrossesFramesAfterARemoval) {
    ProbedView v(3);
    v->sync_edits = false;
    drag(*v, 2, {0.3f});  // C
    drag(*v, 1, {0.2f});  // B
    drag(*v, 2, {0.6f});  // C again
    CompareOutcome outcome;
    v->remove_frame(1, outcome);  // B goes; C moves to position 1
    ASSERT_EQ(v->entries[1].id, v.ids[2]);

    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.3f}));
    // B's own step went with B: the next undo is C's first step.
    v->undo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_FALSE(v->can_undo());
    v->redo();
    v->redo();
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.6f}));
}

TEST(EditHistory, RemovalShiftsTheActiveFrameOfEveryStep) {
    ProbedView v(3);
    v->sync_edits = false;
    v->active = 2;
    drag(*v, 2, {0.3f});
    v->active = 1;
    drag(*v, 1, {0.5f});
    v->set_recipe(2, exposure(0.8f));  // an open gesture, taken with frame 1 active
    CompareOutcome outcome;
    v->remove_frame(1, outcome);
    v->undo();  // closes the open gesture and undoes it
    EXPECT_EQ(v->active, std::nullopt);
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.3f}));
    v->undo();
    EXPECT_EQ(v->active, 1u);  // frame 2 of the snapshot, now at position 1
    EXPECT_EQ(exposures(*v), (std::vector<float>{0.0f, 0.0f}));
}

TEST(EditHistory, SeededAndHistoryAppliedRecipesRecordNothing) {
    ProbedView v(2);
    v->seed_recipes(std::vector<std::pair<kavelon_domain::PhotoId, EditRecipe>>{{v.ids[0], exposure(0.4f)}});
    v->commit_edit();
    EXPECT_FALSE(v->can_undo());
    drag(*v, 1, {0.2f});
    v->undo();
    EXPECT_FALSE(v->pending_snapshot);
    EXPECT_TRUE(v->can_redo());
}

}  // namespace
}  // namespace kavelon_edit

namespace kavelon_edit {
namespace {

// Frames of the view at the given input times, each either with a wheel
// straighten step or idle (as the repaint 400 ms after a step is), each
// ending with the view's gesture close.
std::size_t steps_after(std::initializer_list<std::pair<double, bool>> frames) {
    test::ProbedView v(2);
    for (const auto& [t, wheel] : frames) {
        if (wheel) {
            kavelon_domain::EditRecipe r = v->entries[0].recipe;
            r.straighten += 0.5f;
            v->set_recipe(0, r);
            v->wheel_gesture_at = t;
        }
        v->close_gestures(t, false);
    }
    return v->undo_stack.size();
}

TEST(EditHistory, WheelBurstsCloseAfterTheirPause) {
    EXPECT_EQ(steps_after({{1.0, true}, {1.3, true}, {1.6, true}, {1.9, false}}), 0u);  // still open
    EXPECT_EQ(steps_after({{1.0, true}, {1.3, true}, {1.6, true}, {2.1, false}}), 1u);
    EXPECT_EQ(steps_after({{1.0, true}, {1.45, false}, {1.5, true}, {1.95, false}}), 2u);
}

TEST(EditHistory, AHeldPointerKeepsTheGestureOpen) {
    test::ProbedView v(2);
    v->set_recipe(0, test::exposure(0.1f));
    v->close_gestures(1.0, true);
    v->set_recipe(0, test::exposure(0.2f));
    v->close_gestures(2.0, true);
    EXPECT_TRUE(v->undo_stack.empty());
    v->close_gestures(3.0, false);
    EXPECT_EQ(v->undo_stack.size(), 1u);
}

TEST(EditHistory, ARemovedFrameTakesItsUnstoredEditWithIt) {
    struct Row {
        const char* what;
        bool wheel_burst;  // else a held slider
        bool stored_before;
        bool handed_out;
    };
    const Row rows[] = {
        {"held slider", false, false, true},
        {"wheel burst inside its pause", true, false, true},
        {"edit stored already", false, true, false},
    };
    for (const Row& row : rows) {
        ProbedView v(3);
        v->sync_edits = false;
        v->set_recipe(1, exposure(0.4f));
        if (row.wheel_burst) v->wheel_gesture_at = 5.0;
        v->close_gestures(5.1, !row.wheel_burst);
        if (row.stored_before) {
            v->close_gestures(6.0, false);
            ASSERT_TRUE(v->take_unsaved_edits());
        }
        CompareOutcome outcome;
        v->remove_frame(1, outcome);
        EXPECT_FALSE(v->pending_snapshot) << row.what;
        EXPECT_FALSE(v->wheel_gesture_at) << row.what;
        if (!row.handed_out) {
            EXPECT_TRUE(outcome.removed_edits.empty()) << row.what;
            continue;
        }
        ASSERT_EQ(outcome.removed_edits.size(), 1u) << row.what;
        EXPECT_EQ(outcome.removed_edits[0].id, v.ids[1]) << row.what;
        EXPECT_FLOAT_EQ(outcome.removed_edits[0].recipe.exposure, 0.4f) << row.what;
    }
}

}  // namespace
}  // namespace kavelon_edit
