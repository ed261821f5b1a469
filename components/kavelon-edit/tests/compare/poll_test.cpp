/*
 * Feeds worker messages to a view and checks what poll() makes of them. reply() queues a message
 * and poll() applies what is queued, finding the frame by photo id. The fake texture store records
 * uploads and releases, which shows who owns a texture: the view releases those it uploaded, but
 * not a preview it was lent.
 */
#include <gtest/gtest.h>

#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using render::Message;
using test::exposure;
using test::ProbedView;

// The image is 4 by 2, so its histograms count 8 pixels. A difference image carries none, and the
// frame must then drop the ones it had.
Message rendered(const PhotoId& photo, const EditRecipe& recipe, bool difference = false) {
    Message::Rendered r{photo, recipe, test::solid(4, 2, {1, 2, 3, 255}), difference, nullptr};
    if (!difference)
        r.histograms = std::make_unique<render::Histograms>(kavelon_image::histogram::compute(r.image));
    return Message{std::move(r)};
}

class Poll : public ::testing::Test {
protected:
    // Runs even when an assertion ends a test early, so the English set in one test does not stay
    // on.
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

TEST_F(Poll, ARenderedImageReplacesTheTextureAndClearsTheError) {
    // Frame 0 starts with a borrowed 320 by 200 preview, which the first rendered image replaces.
    ProbedView v(2, {{test::frames(2)[0].id, TextureRef{7, 320, 200}}});
    v->entries[0].error = i18n::Message::verbatim("earlier failure");
    v.reply(rendered(v.ids[0], exposure(0.1f)));
    v->poll();
    const Entry& e = v->entries[0];
    ASSERT_TRUE(e.texture);
    EXPECT_TRUE(e.texture->is_owned());
    EXPECT_EQ(e.texture->ref().width, 4u);
    ASSERT_EQ(v.textures->uploads.size(), 1u);
    EXPECT_EQ(v.textures->uploads[0].name, "kavelon_compare_" + v.ids[0].text());
    EXPECT_EQ(e.rendered_recipe, exposure(0.1f));
    EXPECT_FALSE(e.is_difference);
    ASSERT_TRUE(e.histograms);
    EXPECT_EQ(e.histograms->pixels, 8u);
    EXPECT_FALSE(e.error);
    // The window's preview was only borrowed.
    EXPECT_TRUE(v.textures->released.empty());

    v.reply(rendered(v.ids[0], exposure(0.2f), true));
    v->poll();
    // This time the replaced texture was the view's own upload, so it is released.
    EXPECT_EQ(v.textures->released, (std::vector<std::uint64_t>{v.textures->uploads[0].ref.id}));
    EXPECT_TRUE(v->entries[0].is_difference);
    EXPECT_FALSE(v->entries[0].histograms);
    // Destroying the view releases the second upload, which makes two.
    v.view.reset();
    EXPECT_EQ(v.textures->released.size(), 2u);
}

TEST_F(Poll, ProposalsCaptureDataAndFailuresReachTheirFrames) {
    ProbedView v(3);
    v.reply(Message{Message::AutoEnhance{v.ids[1], exposure(0.3f)}});
    kavelon_image::ExifSummary summary;
    summary.iso = 400;
    v.reply(Message{Message::Exif{v.ids[2], summary}});
    v.reply(Message{Message::Failed{v.ids[0], "Failed to open the frame: x"}});
    v.reply(Message{Message::SourceSize{v.ids[1], {6000, 4000}}});
    // No frame has this id: the image is dropped before anything is uploaded.
    v.reply(rendered(PhotoId("local:gone"), EditRecipe{}));
    v->poll();
    EXPECT_EQ(v->entries[1].auto_recipe, exposure(0.3f));
    EXPECT_EQ(v->entries[1].source_size, (kavelon_image::ImageSize{6000, 4000}));
    EXPECT_FALSE(v->entries[0].source_size || v->entries[2].source_size);
    EXPECT_EQ(v->entries[2].exif, summary);
    EXPECT_EQ(v->entries[0].error, "Failed to open the frame: x");
    EXPECT_TRUE(v.textures->uploads.empty());
}

TEST_F(Poll, AGoneWorkerLeavesWaitingFramesWithATextOfTheView) {
    ProbedView v(3);
    v->entries[1].error = i18n::Message::verbatim("Failed to open the frame: x");
    v.reply(rendered(v.ids[2], EditRecipe{}));
    // The image queued before the worker ended is still applied. Of the remaining frames, frame 1
    // keeps its own error, and frame 0, with neither image nor error, gets the general text.
    v.end_worker();
    i18n::set_current_lang(i18n::Lang::En);
    v->poll();
    EXPECT_EQ(v->entries[0].error, "The frame cannot be prepared");
    EXPECT_EQ(v->entries[1].error, "Failed to open the frame: x");
    EXPECT_FALSE(v->entries[2].error);
    EXPECT_TRUE(v->entries[2].texture);
    // Later requests are dropped without notice.
    v->request_render(0);
    v->poll();
}

TEST_F(Poll, ARefusedTextureLeavesTheFrameAsItWas) {
    ProbedView v(2);
    v.textures->refuse = true;
    v.reply(rendered(v.ids[0], exposure(0.1f)));
    v->poll();
    // Without a texture the recipe is not noted as rendered either, so the two stay in step.
    EXPECT_FALSE(v->entries[0].texture);
    EXPECT_FALSE(v->entries[0].rendered_recipe);
}

}  // namespace
}  // namespace kavelon_edit
