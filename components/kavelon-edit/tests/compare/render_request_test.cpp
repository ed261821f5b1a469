/*
 * Checks how request_render turns the state of the view into a single Render command. Each row of
 * the table sets some switches, requests one frame and compares the job kind and the recipes sent.
 * A difference takes precedence over a publication profile, and the reference itself is rendered
 * plainly. The switches can also replace a recipe by the identity or take its crop away, without
 * touching the recipes kept in the view.
 */
#include <gtest/gtest.h>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::NormalizedCrop;
using kavelon_domain::PublicationProfile;
using render::RenderJob;
using test::exposure;
using test::ProbedView;

const NormalizedCrop kHalf = NormalizedCrop::make(0.25f, 0.25f, 0.5f, 0.5f);

// Compared with the index of the job's variant, so the order here must match the order of the
// alternatives in RenderJob.
enum class Kind { Plain, Publication, Difference };

// The expectations come in two pairs: own_ fields describe the recipe of the requested frame,
// reference_ fields the recipe it is compared with. The latter matter for difference jobs alone.
// Rows name their fields in declaration order, as designated initialisers require, and must set
// `kind`, which has no default.
struct Case {
    const char* what;
    std::size_t frame;
    bool difference = false, originals = false, before_after = false, held_original = false,
         crop_tool = false;
    PublicationProfile profile = PublicationProfile::Original;
    std::size_t reference = 0;
    Kind kind;
    bool own_identity = false, own_uncropped = false;
    bool reference_identity = false, reference_uncropped = false;
};

// Frame 0 is the reference and the active frame; every frame has its own
// exposure and a crop.
TEST(RenderRequest, ChoosesJobAndRecipesFromTheViewsState) {
    // Frame 0 is active, so the crop tool uncrops frame 0 wherever it appears: as the reference
    // when frame 1 is requested, or as the requested frame itself. Frame 1 keeps its crop. The
    // held original also applies to frame 2, which is not active. Reference 9 does not exist among
    // three frames, so the job falls back to a plain one.
    const Case cases[] = {
        {.what = "plain", .frame = 1, .kind = Kind::Plain},
        {.what = "difference", .frame = 1, .difference = true, .kind = Kind::Difference},
        {.what = "the reference itself", .frame = 0, .difference = true, .kind = Kind::Plain},
        {.what = "compare originals",
         .frame = 1,
         .difference = true,
         .originals = true,
         .kind = Kind::Difference,
         .own_identity = true,
         .reference_identity = true},
        {.what = "before/after",
         .frame = 1,
         .difference = true,
         .before_after = true,
         .kind = Kind::Difference,
         .own_identity = true,
         .reference_identity = true},
        {.what = "held original",
         .frame = 2,
         .held_original = true,
         .kind = Kind::Plain,
         .own_identity = true},
        {.what = "crop tool on the reference",
         .frame = 1,
         .difference = true,
         .crop_tool = true,
         .kind = Kind::Difference,
         .reference_uncropped = true},
        {.what = "crop tool on the active frame",
         .frame = 0,
         .crop_tool = true,
         .kind = Kind::Plain,
         .own_uncropped = true},
        {.what = "publication",
         .frame = 1,
         .profile = PublicationProfile::Instagram4x5,
         .kind = Kind::Publication},
        {.what = "difference wins",
         .frame = 1,
         .difference = true,
         .profile = PublicationProfile::Instagram4x5,
         .kind = Kind::Difference},
        {.what = "original size",
         .frame = 1,
         .profile = PublicationProfile::TelegramFile,
         .kind = Kind::Plain},
        {.what = "reference out of range",
         .frame = 1,
         .difference = true,
         .reference = 9,
         .kind = Kind::Plain},
    };
    for (const Case& c : cases) {
        ProbedView v(3);
        for (std::size_t i = 0; i < 3; ++i) {
            // The exposures are 0.1, 0.2 and 0.3, so a recipe taken from the wrong frame shows up
            // in the comparison.
            v->entries[i].recipe = exposure(0.1f * (i + 1));
            v->entries[i].recipe.crop = kHalf;
        }
        v->active = 0;
        v->reference = c.reference;
        v->difference.enabled = c.difference;
        v->difference.originals = c.originals;
        v->before_after = c.before_after;
        v->held_original = c.held_original;
        v->crop_tool = c.crop_tool;
        v->publication.profile = c.profile;
        (void)v.sent();
        v->request_render(c.frame);
        const auto sent = v.sent();
        // Stops the test before sent[0] is read from an empty list.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        const auto& render = std::get<render::Command::Render>(sent[0].value);
        EXPECT_EQ(render.photo, v.ids[c.frame]) << c.what;

        // A copy, so clearing its crop leaves the view's recipe alone.
        EditRecipe own = v->entries[c.frame].recipe;
        if (c.own_uncropped) own.crop = NormalizedCrop{};
        // The identity has no crop or exposure left, so own_uncropped makes no difference once
        // own_identity is set.
        EXPECT_EQ(render.recipe, c.own_identity ? EditRecipe{} : own) << c.what;

        EXPECT_EQ(render.job.kind.index(), static_cast<std::size_t>(c.kind)) << c.what;
        if (const auto* d = std::get_if<RenderJob::Difference>(&render.job.kind)) {
            // Frame 0 can be fixed here: the one row with another reference ends as a plain job
            // and does not get this far.
            EXPECT_EQ(d->reference, v.ids[0]) << c.what;
            EXPECT_EQ(d->settings, v->difference) << c.what;
            EditRecipe reference = v->entries[0].recipe;
            if (c.reference_uncropped) reference.crop = NormalizedCrop{};
            EXPECT_EQ(d->reference_recipe, c.reference_identity ? EditRecipe{} : reference) << c.what;
        }
        if (const auto* p = std::get_if<RenderJob::Publication>(&render.job.kind)) {
            EXPECT_EQ(p->settings, v->publication) << c.what;
        }
    }
}

TEST(RenderRequest, IndicesBeyondTheFramesSendNothing) {
    ProbedView v(2);
    (void)v.sent();
    // Two frames have indices 0 and 1, so 2 is the first one past the end.
    v->request_render(2);
    EXPECT_TRUE(v.sent().empty());
}

}  // namespace
}  // namespace kavelon_edit
