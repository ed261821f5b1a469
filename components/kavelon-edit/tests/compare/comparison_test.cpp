/*
 * Checks how a comparison opens, takes recipes, removes frames and moves the active one.
 * ProbedView builds the view with numbered frames and records the commands it sends. Several tests
 * first read sent() to discard the opening loads, so that rendered_frames() lists only the renders
 * caused by the step under test. It gives a frame's number from its photo id, which stays the same
 * after a removal.
 */
#include <gtest/gtest.h>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::NormalizedCrop;
using kavelon_domain::PhotoId;
using test::exposure;
using test::ProbedView;

TEST(Comparison, OpensWithEveryFrameLoadingInOrder) {
    // The language changes after opening, yet the loads must carry the one in force when the view
    // was made.
    i18n::set_current_lang(i18n::Lang::En);
    ProbedView v(3);
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(v->active, 0u);
    EXPECT_EQ(v->marks, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_TRUE(v->sync_view && v->sync_edits && v->sync_crop);
    EXPECT_EQ(v->edit_panel, kavelon_settings::EditPanelMode::Automatic);
    EXPECT_EQ(v->edit_side, kavelon_settings::EditPanelSide::Right);
    EXPECT_TRUE(v->fullscreen);
    EXPECT_FALSE(v->reference);
    const auto commands = v.sent();
    ASSERT_EQ(commands.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& load = std::get<render::Command::Load>(commands[i].value);
        EXPECT_EQ(load.photo, v.ids[i]);
        EXPECT_EQ(load.path, v->entries[i].path);
        EXPECT_EQ(load.recipe, EditRecipe{});
        EXPECT_EQ(load.lang, i18n::Lang::En);
    }
}

// A preview lent by the window must stay alive when the view is destroyed, since the view did not
// create it.
TEST(Comparison, ShowsTheWindowsPreviewWithoutOwningIt) {
    ProbedView v(2, {{test::frames(2)[1].id, TextureRef{7, 320, 200}}});
    EXPECT_FALSE(v->entries[0].texture);
    ASSERT_TRUE(v->entries[1].texture);
    EXPECT_EQ(v->entries[1].texture->ref(), (TextureRef{7, 320, 200}));
    v.view.reset();
    EXPECT_TRUE(v.textures->released.empty());
}

TEST(Comparison, SeedsRecipesAsStoredWithoutHistory) {
    ProbedView v(3);
    (void)v.sent();
    EditRecipe wild = exposure(3.0f);  // out of range: seeding keeps it as stored
    // Four cases: an out-of-range recipe, an unknown photo, an unchanged recipe, and a second
    // recipe for frame 2 that must lose to the first.
    const std::vector<std::pair<PhotoId, EditRecipe>> pairs = {{v.ids[2], wild},
                                                               {PhotoId("local:elsewhere"), exposure(0.5f)},
                                                               {v.ids[0], EditRecipe{}},
                                                               {v.ids[2], exposure(0.1f)}};
    v->seed_recipes(pairs);
    EXPECT_EQ(v->entries[2].recipe.exposure, 3.0f);
    EXPECT_EQ(v->entries[0].recipe, EditRecipe{});
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{2}));  // frame 0 already had that recipe
    EXPECT_FALSE(v->can_undo());

    // The same seeds again change nothing, so nothing is rendered.
    v->seed_recipes(pairs);
    EXPECT_TRUE(v.rendered_frames().empty());
}

TEST(Comparison, SetRecipeNormalisesAndFollowsEditSync) {
    struct Case {
        bool synced;
        std::vector<float> exposures;
        std::vector<std::size_t> rendered;
    } cases[] = {
        {true, {1.0f, 1.0f, 1.0f}, {0, 1, 2}},
        {false, {0.0f, 1.0f, 0.0f}, {1}},
    };
    for (const auto& c : cases) {
        ProbedView v(3);
        (void)v.sent();
        v->sync_edits = c.synced;
        // Gives frame 0 a crop of its own, to see whether edit sync overwrites it.
        v->entries[0].recipe.crop = NormalizedCrop::make(0.1f, 0.1f, 0.5f, 0.5f);
        // Normalizing brings exposure 7 down to 1 and five quarter turns to one.
        EditRecipe r = exposure(7.0f);
        r.rotation_quarters = 5;
        v->set_recipe(1, r);
        std::vector<float> got;
        for (const auto& e : v->entries) got.push_back(e.recipe.exposure);
        EXPECT_EQ(got, c.exposures) << c.synced;
        EXPECT_EQ(v->entries[1].recipe.rotation_quarters, 1);
        // The whole recipe is copied, crop included.
        EXPECT_EQ(v->entries[0].recipe.crop == NormalizedCrop{}, c.synced);
        EXPECT_EQ(v.rendered_frames(), c.rendered);
    }
}

// A change to the reference alters both differences as well as its own picture; a change to frame
// 0 touches that frame alone.
TEST(Comparison, SetRecipeOnTheReferenceRerendersEveryDifference) {
    ProbedView v(3);
    (void)v.sent();
    v->sync_edits = false;
    v->difference.enabled = true;
    v->reference = 2;
    v->set_recipe(2, exposure(0.2f));
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{0, 1, 2}));
    v->set_recipe(0, exposure(0.2f));
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{0}));
    // An index past the end is ignored.
    v->set_recipe(9, exposure(0.4f));
    EXPECT_TRUE(v.rendered_frames().empty());
}

// With four frames, an index above the removed one drops by one: removing 1 takes active 3 to 2
// and reference 2 to 1. A removed active frame leaves none active. A removed reference is cleared,
// unless the difference view is on and needs another.
TEST(Comparison, RemovingAFrameKeepsActiveReferenceAndMarksInStep) {
    struct Case {
        std::size_t remove;
        std::optional<std::size_t> active, reference;
        bool difference;
        std::optional<std::size_t> active_after, reference_after;
    } cases[] = {
        {1, 3, 2, false, 2, 1},
        {1, 1, 3, false, std::nullopt, 2},
        {2, 2, 2, false, std::nullopt, std::nullopt},
        {2, 3, 2, true, 2, 2},             // the new active frame becomes the reference
        {1, 1, 1, true, std::nullopt, 0},  // no active frame: frame 0
        {0, 2, std::nullopt, false, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        ProbedView v(4);
        v->active = c.active;
        v->reference = c.reference;
        v->difference.enabled = c.difference;
        v->marks = {1, 2, 0, 1};
        CompareOutcome outcome;
        v->remove_frame(c.remove, outcome);
        EXPECT_EQ(v->active, c.active_after) << c.remove;
        EXPECT_EQ(v->reference, c.reference_after) << c.remove;
        EXPECT_EQ(outcome.removed, (std::vector<PhotoId>{v.ids[c.remove]}));
        EXPECT_EQ(v->entries.size(), 3u);
        EXPECT_EQ(v->marks.size(), 3u);
        EXPECT_TRUE(v->marks_changed);
        for (const auto& e : v->entries) EXPECT_NE(e.id, v.ids[c.remove]);
    }
}

// A new reference changes what the other frames are compared with, so the three that remain are
// rendered again.
TEST(Comparison, RemovingTheReferenceUnderTheDifferenceViewRerendersAll) {
    ProbedView v(4);
    v->difference.enabled = true;
    v->reference = 1;
    (void)v.sent();
    CompareOutcome outcome;
    v->remove_frame(1, outcome);
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{0, 2, 3}));  // by photo: the frames left
}

TEST(Comparison, RemovingBeyondTheEndChangesNothing) {
    ProbedView v(2);
    CompareOutcome outcome;
    v->remove_frame(2, outcome);
    EXPECT_EQ(v->entries.size(), 2u);
    EXPECT_TRUE(outcome.removed.empty());
    EXPECT_FALSE(v->marks_changed);
}

// An owned texture is released with its frame, exactly once.
TEST(Comparison, RemovedFrameReleasesItsOwnTexture) {
    ProbedView v(2);
    v->entries[0].texture = FrameTexture::owned(TextureRef{41, 1, 1}, v.textures);
    CompareOutcome outcome;
    v->remove_frame(0, outcome);
    EXPECT_EQ(v.textures->released, (std::vector<std::uint64_t>{41}));
}

TEST(Comparison, MovingTheActiveFrameRerendersOnlyUnderTheCropTool) {
    ProbedView v(3);
    (void)v.sent();
    v->move_active(2);
    EXPECT_EQ(v->active, 2u);
    EXPECT_TRUE(v.rendered_frames().empty());
    // Under the tool the active frame is shown uncropped, so the old one must get its crop back
    // and the new one must lose it.
    v->crop_tool = true;
    v->move_active(1);
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{2, 1}));
    // Moving to the frame already active or past the end changes nothing.
    v->move_active(1);
    v->move_active(5);
    EXPECT_EQ(v->active, 1u);
    EXPECT_TRUE(v.rendered_frames().empty());
    // With no active frame before, there is just the new one to render.
    v->active.reset();
    v->move_active(0);
    EXPECT_EQ(v.rendered_frames(), (std::vector<std::size_t>{0}));
}

TEST(Comparison, ReadsBackCopiesInFrameOrder) {
    ProbedView v(3);
    v->entries[1].recipe = exposure(0.3f);
    const auto recipes = v->recipes();
    ASSERT_EQ(recipes.size(), 3u);
    EXPECT_EQ(recipes[1].id, v.ids[1]);
    EXPECT_EQ(recipes[1].path, v->entries[1].path);
    EXPECT_EQ(recipes[1].recipe.exposure, 0.3f);
    EXPECT_EQ(v->photo_ids(), (std::vector<PhotoId>{v.ids[0], v.ids[1], v.ids[2]}));
    v->active = 2;
    EXPECT_EQ(v->active_photo_id(), v.ids[2]);
    // The active index can point past the end; the lookup then gives no id.
    v->active = 3;
    EXPECT_FALSE(v->active_photo_id());
}

}  // namespace
}  // namespace kavelon_edit
