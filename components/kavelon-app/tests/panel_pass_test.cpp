// What the edit panel does with one pass's working copy and requests: the
// block resets after every control, one commit, then the crop requests.

#include <gtest/gtest.h>

#include "compare/panel/pass.hpp"
#include "compare_support.hpp"

namespace {

using compare_test::ProbedView;
using kavelon_app::compare::panel::finish_edits;
using kavelon_app::compare::panel::Pass;
using kavelon_domain::EditRecipe;
using kavelon_domain::NormalizedCrop;
using kavelon_edit::CropAspect;

// A pass starts as a copy of the active frame's recipe, collects what the controls changed
// together with reset and crop requests, and is handed to finish_edits(). There the block resets
// are applied to the copy, the copy is committed once, and the crop requests act on the view
// afterwards. The tests fill in a pass by hand in place of drawn controls, then compare recipes,
// undo steps and sent renders. Three frames are used so that an edit of one frame can be told from
// a synchronised edit.
class PanelPass : public ::testing::Test {
protected:
    void SetUp() override {
        // Edits stay on one frame unless a test switches synchronisation on, and the queue is
        // emptied so that renders from building the view are not counted.
        probe->sync_edits = false;
        (void)probe.sent();
    }
    // A gtest ASSERT cannot be used in a function that returns a value, so a missing pass is
    // recorded as a failure and replaced by an empty one instead of being dereferenced.
    Pass begin() {
        auto pass = Pass::begin(*probe);
        EXPECT_TRUE(pass);
        return pass.value_or(Pass{});
    }
    // The explicit commit_edit() closes the edit at once, so the undo stack can be checked right
    // after the call.
    void finish(Pass& pass) {
        finish_edits(*probe, pass);
        probe->commit_edit();
    }

    ProbedView probe{3};
};

TEST_F(PanelPass, NoActiveFrameNoPass) {
    probe->active.reset();
    EXPECT_FALSE(Pass::begin(*probe));
    probe->active = 3;
    EXPECT_FALSE(Pass::begin(*probe)) << "an index past the frames";
}

TEST_F(PanelPass, SeveralControlsMovedInOnePassCommitOnce) {
    // In the second round frame 0 already holds these values, so the new undo step comes from
    // frames 1 and 2. Frame 0 is rendered again all the same, as a target of the commit.
    for (const bool synced : {false, true}) {
        SCOPED_TRACE(synced ? "edits synchronised" : "one frame");
        probe->sync_edits = synced;
        Pass pass = begin();
        pass.working.set_exposure(0.3f);
        pass.working.set_saturation(-0.2f);
        pass.working.rotation_quarters = 1;
        pass.working.set_straighten(2.0f);
        pass.changed = true;
        const std::size_t steps = probe->undo_stack.size();
        finish(pass);
        EXPECT_EQ(probe.rendered_frames(), synced ? (std::vector<std::size_t>{0, 1, 2}) : std::vector<std::size_t>{0})
            << "one render per target: one commit";
        EXPECT_EQ(probe->undo_stack.size(), steps + 1);
        EXPECT_EQ(probe->entries[0].recipe, pass.working.normalized());
        EXPECT_EQ(probe->entries[2].recipe == pass.working, synced);
    }
}

TEST_F(PanelPass, NothingChangedNothingCommitted) {
    Pass pass = begin();
    finish(pass);
    EXPECT_TRUE(probe.sent().empty());
    EXPECT_TRUE(probe->undo_stack.empty());
}

// The starting recipe has values in the framing, effects, detail and curves, so a reset that
// reached beyond its own block would show. The red point was stored before and the green one is
// added in this pass; the curves reset has to remove both.
TEST_F(PanelPass, BlockResetsWinOverTheControlsOfTheSamePass) {
    EditRecipe start;
    start.crop = {0.1f, 0.2f, 0.5f, 0.5f};
    start.rotation_quarters = 2;
    start.straighten = 4.0f;
    start.set_vignette(0.5f);
    start.set_clarity(0.3f);
    start.curves.red.add_point(0.5f, 0.8f);
    probe->entries[0].recipe = start;

    Pass pass = begin();
    pass.working.set_exposure(0.6f);  // a slider moved in this pass
    pass.working.set_black_point(-0.4f);
    pass.working.set_saturation(0.3f);
    pass.working.curves.green.add_point(0.3f, 0.1f);
    pass.changed = true;
    pass.resets.light = true;
    pass.resets.curves = true;
    finish(pass);

    const EditRecipe& r = probe->entries[0].recipe;
    EXPECT_EQ(r.exposure, 0.0f);
    EXPECT_EQ(r.black_point, 0.0f) << "the levels belong to the light block";
    EXPECT_TRUE(r.curves.is_identity()) << "curves of the pass and from before";
    EXPECT_EQ(r.saturation, 0.3f) << "other blocks keep what the controls set";
    EXPECT_EQ(r.clarity, 0.3f);
    EXPECT_EQ(r.vignette, 0.5f);
    EXPECT_EQ(r.crop, start.crop);
    EXPECT_EQ(r.rotation_quarters, 2);
    EXPECT_EQ(r.straighten, 4.0f);
}

TEST_F(PanelPass, AResetAloneCommitsAndUndoBringsTheBlockBack) {
    probe->entries[0].recipe.set_grain(0.4f);
    Pass pass = begin();
    // The changed flag stays false: a requested reset is reason enough to commit. The grain was
    // written straight into the recipe, so the reset is the first step in the history and undo
    // returns to 0.4.
    pass.resets.effects = true;
    finish(pass);
    EXPECT_EQ(probe->entries[0].recipe.grain, 0.0f);
    probe->undo();
    EXPECT_EQ(probe->entries[0].recipe.grain, 0.4f);
}

// Full frame has to act on the stored recipe after the commit. If it ran first, committing the
// working copy would write the old crop and the 5 degree horizon back over it.
TEST_F(PanelPass, FullFrameComesAfterTheCommit) {
    EditRecipe start;
    start.crop = {0.1f, 0.1f, 0.5f, 0.5f};
    start.straighten = 5.0f;
    probe->entries[0].recipe = start;
    Pass pass = begin();
    pass.working.set_contrast(0.4f);  // the working copy still holds the old crop
    pass.changed = true;
    pass.crop.full_frame = true;
    finish(pass);
    const EditRecipe& r = probe->entries[0].recipe;
    EXPECT_EQ(r.contrast, 0.4f);
    EXPECT_EQ(r.crop, NormalizedCrop{});
    EXPECT_EQ(r.straighten, 0.0f);
}

TEST_F(PanelPass, FullFrameFollowsTheCropSync) {
    for (auto& entry : probe->entries) entry.recipe.crop = {0.2f, 0.2f, 0.4f, 0.4f};
    // Edits are not synchronised here, so the reset reaches frames 1 and 2 through the crop switch
    // alone.
    probe->sync_crop = true;
    Pass pass = begin();
    pass.crop.full_frame = true;
    finish(pass);
    for (const auto& entry : probe->entries) EXPECT_EQ(entry.recipe.crop, NormalizedCrop{});
    probe->undo();
    for (const auto& entry : probe->entries) EXPECT_EQ(entry.recipe.crop.width, 0.4f) << "one step";
}

// An empty request means that the control was not touched, which is different from asking for the
// state that is already set. views_reset covers the zoom, the pan and a running glide together.
struct ToolCase {
    const char* name;
    bool tool_before;
    CropAspect aspect_before;
    std::optional<bool> tool_request;
    std::optional<CropAspect> aspect_request;
    bool view_synced;
    bool tool_after;
    CropAspect aspect_after;
    std::vector<std::size_t> renders;
    bool views_reset;
};

class CropRequests : public ::testing::TestWithParam<ToolCase> {};

TEST_P(CropRequests, SwitchTheToolAndTheAspect) {
    const ToolCase& c = GetParam();
    ProbedView probe(3);
    probe->active = 1;
    probe->crop_tool = c.tool_before;
    probe->crop_aspect = c.aspect_before;
    probe->sync_view = c.view_synced;
    // The glide, pan and zoom all start away from neutral, so both a missing reset and an unwanted
    // one can be seen.
    probe->glide = kavelon_edit::Glide{1, {}, {5, 5}, 0.0};
    for (auto& entry : probe->entries) {
        entry.pan = {30.0f, -12.0f};
        entry.zoom = 2.5f;
    }
    (void)probe.sent();
    Pass pass = *Pass::begin(*probe);
    pass.crop.tool = c.tool_request;
    pass.crop.aspect = c.aspect_request;
    finish_edits(*probe, pass);

    EXPECT_EQ(probe->crop_tool, c.tool_after);
    EXPECT_EQ(probe->crop_aspect, c.aspect_after);
    EXPECT_EQ(probe.rendered_frames(), c.renders);
    EXPECT_EQ(probe->glide.has_value(), !c.views_reset);
    for (std::size_t i = 0; i < 3; ++i) {
        // A reset touches the active frame 1, and the other two join in only when the view is
        // synchronised.
        const bool reset = c.views_reset && (c.view_synced || i == 1);
        EXPECT_EQ(probe->entries[i].zoom, reset ? 1.0f : 2.5f) << i;
        const kavelon_edit::Pan pan = reset ? kavelon_edit::Pan{} : kavelon_edit::Pan{30.0f, -12.0f};
        EXPECT_EQ(probe->entries[i].pan, pan) << i;
    }
}

using A = CropAspect;
// An aspect request also switches the tool on. With the tool off this gives two renders, {1, 1};
// with it on, a new aspect gives one and the stored aspect gives none. Switching the tool off
// keeps the aspect. The case names use letters, digits and underscores because gtest accepts
// nothing else in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropRequests,
    ::testing::Values(
        // The tool comes on, then the aspect changes: two renders of the active frame.
        ToolCase{"aspect_with_tool_off", false, A::Free, std::nullopt, A::Landscape3x2, true, true, A::Landscape3x2,
                 {1, 1}, true},
        ToolCase{"aspect_unsynced_view", false, A::Free, std::nullopt, A::Landscape3x2, false, true,
                 A::Landscape3x2, {1, 1}, true},
        ToolCase{"same_aspect_tool_on", true, A::Square, std::nullopt, A::Square, true, true, A::Square, {}, false},
        ToolCase{"other_aspect_tool_on", true, A::Square, std::nullopt, A::Golden, false, true, A::Golden, {1}, true},
        ToolCase{"frame_off", true, A::Portrait4x5, false, std::nullopt, false, false, A::Portrait4x5, {1}, true},
        ToolCase{"frame_on", false, A::Free, true, std::nullopt, true, true, A::Free, {1}, true},
        ToolCase{"frame_as_it_is", true, A::Free, true, std::nullopt, true, true, A::Free, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The pass remembers the frame it began with. Without making that frame active again, the tool
// would open on frame 2, although the request was made for frame 0.
TEST_F(PanelPass, ARequestMakesThePanelsFrameActiveFirst) {
    probe->crop_tool = false;
    Pass pass = begin();  // frame 0
    probe->active = 2;    // as if a cell click had moved it meanwhile
    pass.crop.tool = true;
    finish_edits(*probe, pass);
    EXPECT_EQ(probe->active, 0u);
    EXPECT_TRUE(probe->crop_tool);
}

}  // namespace
