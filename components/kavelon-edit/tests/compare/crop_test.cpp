/*
 * Checks what set_crop and reset_crop do to the frames' recipes, which frames they send out to be
 * rendered, and whether they open an undo gesture. Each test puts a ProbedView into a state by
 * writing its fields directly, makes the call, then reads the recipes and pending_snapshot. Where
 * renders matter, sent() is called first to drain earlier commands. An open gesture becomes an
 * undo step at commit_edit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::NormalizedCrop;
using test::ProbedView;

const NormalizedCrop kHalf = NormalizedCrop::make(0.25f, 0.25f, 0.5f, 0.5f);

TEST(Crop, FollowsCropSyncAndRendersWhatChanged) {
    struct Case {
        bool synced, crop_tool, difference;
        std::size_t reference;
        std::vector<std::size_t> rendered;
    } cases[] = {
        {false, false, false, 0, {1}},      {true, false, false, 0, {0, 1, 2}},
        {true, true, false, 0, {0, 2}},      // the frame being cropped shows no crop
        {false, false, true, 1, {0, 1, 2}},  // the reference's crop changes every difference
        {false, false, true, 2, {1}},
    };
    // Frame 1 is cropped each time. Unsynced, it alone is rendered; with frame 1 as the reference
    // of a difference, frames 0 and 2 follow because they are compared with it. With frame 2 as
    // the reference, {1} is enough.
    for (const auto& c : cases) {
        ProbedView v(3);
        v->sync_crop = c.synced;
        v->crop_tool = c.crop_tool;
        v->difference.enabled = c.difference;
        v->reference = c.reference;
        v->active = 1;
        (void)v.sent();
        v->set_crop(1, kHalf);
        EXPECT_EQ(v.rendered_frames(), c.rendered) << c.synced << c.crop_tool << c.difference;
        EXPECT_EQ(v->entries[1].recipe.crop, kHalf);
        EXPECT_EQ(v->entries[0].recipe.crop == kHalf, c.synced);
        v->commit_edit();
        EXPECT_EQ(v->undo_stack.size(), 1u);
    }
}

TEST(Crop, TheSameCropIsNoStepButANaNIsAChange) {
    ProbedView v(2);
    v->set_crop(0, NormalizedCrop{});
    EXPECT_FALSE(v->pending_snapshot);
    // Written past set_crop, so both frames hold kHalf without a gesture being opened.
    v->entries[0].recipe.crop = kHalf;
    v->entries[1].recipe.crop = kHalf;
    (void)v.sent();
    v->set_crop(1, kHalf);
    EXPECT_FALSE(v->pending_snapshot);
    EXPECT_TRUE(v.rendered_frames().empty());

    NormalizedCrop odd = kHalf;
    // NaN is unequal to every number, itself included, so this crop counts as a change.
    odd.x = std::nanf("");
    v->set_crop(1, odd);
    EXPECT_TRUE(v->pending_snapshot);
    EXPECT_TRUE(std::isnan(v->entries[0].recipe.crop.x));  // stored as given
    // Index 7 is outside the two frames: even with syncing on, frame 0 must keep its NaN.
    v->set_crop(7, kHalf);
    EXPECT_TRUE(std::isnan(v->entries[0].recipe.crop.x));
}

TEST(Crop, FullFrameLevelsAndUncropsInOneStep) {
    ProbedView v(3);
    for (auto& e : v->entries) {
        e.recipe.crop = kHalf;
        e.recipe.straighten = 3.0f;
        e.recipe.exposure = 0.2f;
    }
    v->entries[2].recipe.straighten = 0.0f;
    v->crop_tool = true;
    v->active = 0;
    (void)v.sent();
    v->reset_crop(0);
    for (const auto& e : v->entries) {
        EXPECT_EQ(e.recipe.crop, NormalizedCrop{});
        EXPECT_EQ(e.recipe.straighten, 0.0f);
        EXPECT_EQ(e.recipe.exposure, 0.2f);
    }
    // The active frame too: its straightened image changed under the tool.
    const auto rendered = v.rendered_frames();
    EXPECT_NE(std::ranges::find(rendered, 0u), rendered.end());
    v->commit_edit();
    ASSERT_EQ(v->undo_stack.size(), 1u);
    // One undo brings back both the tilt and the crop.
    v->undo();
    EXPECT_EQ(v->entries[0].recipe.straighten, 3.0f);
    EXPECT_EQ(v->entries[1].recipe.crop, kHalf);
}

TEST(Crop, FullFrameOnALevelUncroppedFrameRecordsNothing) {
    ProbedView v(2);
    v->sync_crop = false;
    v->entries[1].recipe.straighten = 5.0f;  // another frame's tilt does not count
    v->reset_crop(0);
    EXPECT_FALSE(v->pending_snapshot);
    EXPECT_EQ(v->entries[1].recipe.straighten, 5.0f);

    // A NaN tilt is not equal to zero, so here the reset has something to level and opens a
    // gesture.
    v->entries[0].recipe.straighten = std::nanf("");
    v->reset_crop(0);
    EXPECT_EQ(v->entries[0].recipe.straighten, 0.0f);
    EXPECT_TRUE(v->pending_snapshot);
}

}  // namespace
}  // namespace kavelon_edit
