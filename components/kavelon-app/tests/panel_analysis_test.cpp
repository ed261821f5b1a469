// The Difference and Publishing sections in a headless window, and how the
// panel applies what they hand back.

#include "compare/panel/analysis.hpp"
#include "panel_support.hpp"

namespace {

using kavelon_app::compare::panel::apply_difference;
using kavelon_app::compare::panel::apply_publication;
using kavelon_app::compare::panel::DifferenceResult;
using kavelon_app::compare::panel::sizes_differ;
using kavelon_domain::DifferenceMode;
using kavelon_domain::PublicationProfile;
using kavelon_domain::PublicationSettings;
using kavelon_edit::FrameTexture;
using panel_test::Panel;
namespace keys = i18n::keys;

// Wheel turns and clicks act on one opened section of the panel, and the results are read from the
// drawn text, from the view state behind probe and from the render commands it has sent. Asking
// probe for rendered frames also empties its queue, so each check covers what happened since the
// last one. The two plain tests open no panel: they build a section's result by hand and pass it
// to the apply functions, which shows the order of their steps.
class PanelDifference : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        open(keys::difference);
    }
};

// The reference is taken from the active index at the moment of the click, here 1, and both frames
// are rendered because the difference view affects the whole set.
TEST_F(PanelDifference, TurningItOnMakesTheActiveFrameTheReference) {
    EXPECT_TRUE(shows("No reference selected"));
    probe->active = 1;
    click(id({"difference"}, "Show difference"));
    EXPECT_TRUE(probe->difference.enabled);
    EXPECT_EQ(probe->reference, 1u);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(shows("Reference: f1.jpg"));
    click(id({"difference"}, "Show difference"));
    EXPECT_FALSE(probe->difference.enabled);
    EXPECT_EQ(probe->reference, 1u) << "turning it off keeps the reference";
}

// The mode alone decides whether the slider is drawn; the view itself stays off throughout. The
// result 0.61 includes the starting opacity, which is not set here, so a new default changes the
// expected number.
TEST_F(PanelDifference, OpacityOnlyInOverlayMode) {
    EXPECT_FALSE(shows("Opacity"));
    probe->difference.mode = DifferenceMode::Overlay;
    // State written directly reaches the drawn text only with the next frame.
    frame();
    EXPECT_TRUE(shows("Opacity"));
    wheel(id({"difference"}, "Opacity"), 50.0f);
    EXPECT_FLOAT_EQ(probe->difference.opacity, 0.61f);
}

// Both turns overshoot on purpose. The slider stops exactly on its bound, which is why the values
// can be compared without a tolerance.
TEST_F(PanelDifference, SlidersStayInTheirRanges) {
    probe->difference.threshold = 0.49f;
    wheel(id({"difference"}, "Threshold"), 200.0f);
    EXPECT_EQ(probe->difference.threshold, 0.5f);
    wheel(id({"difference"}, "Sharpen amount"), -2000.0f);
    EXPECT_EQ(probe->difference.gain, 1.0f);
    EXPECT_FALSE(probe->can_undo()) << "the history never sees it";
}

// The two sizes are the same picture turned on its side, so an equal pixel count is not enough to
// pass as equal.
TEST_F(PanelDifference, SizeWarningsOnlyWhileOnWithDifferentPictures) {
    probe->entries[0].texture = FrameTexture::borrowed({1, 2560, 1707});
    probe->entries[1].texture = FrameTexture::borrowed({2, 1707, 2560});
    probe->reference = 0;
    // sizes_differ() ignores whether the view is on; the section adds that condition before it
    // draws the warning.
    EXPECT_TRUE(sizes_differ(*probe));
    frame();
    EXPECT_FALSE(shows("Frame sizes differ")) << "the view is off";
    probe->difference.enabled = true;
    frame();
    EXPECT_TRUE(shows("\u26A0 Frame sizes differ"));
    EXPECT_TRUE(shows("not an accuracy score"));
    probe->entries[1].texture = FrameTexture::borrowed({2, 2560, 1707});
    EXPECT_FALSE(sizes_differ(*probe));
    probe->entries[1].texture.reset();
    EXPECT_FALSE(sizes_differ(*probe)) << "a frame without a picture counts for nothing";
    probe->reference.reset();
    // The 1 × 1 picture would differ from frame 0, so the false result can come only from the
    // missing reference.
    probe->entries[1].texture = FrameTexture::borrowed({2, 1, 1});
    EXPECT_FALSE(sizes_differ(*probe)) << "no reference";
}

// The reference is dropped in both cases. With the view on, both frames have to be drawn again
// without the difference; with it off, nothing visible depends on the reference.
TEST_F(PanelDifference, ClearRendersOnlyWhileTheViewIsOn) {
    struct Case {
        bool on;
        std::vector<std::size_t> renders;
    };
    for (const Case& c : {Case{true, {0, 1}}, Case{false, {}}}) {
        probe->difference.enabled = c.on;
        probe->reference = 1;
        (void)probe.sent();
        click(id({"difference"}, "Clear"));
        EXPECT_FALSE(probe->reference);
        EXPECT_EQ(probe.rendered_frames(), c.renders);
    }
}

// One result carries both requests. The edit goes first: it makes frame 2 the reference and
// renders all three frames. The clear then removes that reference and renders them again, giving
// six renders. In the opposite order frame 2 would remain the reference.
TEST(DifferenceResults, ClearAfterTurningOnClearsTheNewReference) {
    compare_test::ProbedView probe(3);
    probe->active = 2;
    (void)probe.sent();
    DifferenceResult result;
    result.edited = probe->difference;
    result.edited->enabled = true;
    result.clear_reference = true;
    apply_difference(*probe, result);
    EXPECT_FALSE(probe->reference);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0, 1, 2, 0, 1, 2}));
}

class PanelPublishing : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        open(keys::publishing);
    }
};

// The size has to come from source_size. Judged by its square texture, the frame would fit 1:1 and
// give no crop warning, while the 3:2 file does lose its sides.
TEST_F(PanelPublishing, TheLineComesFromTheFileNotFromThePicture) {
    EXPECT_TRUE(shows("The size appears after the frame loads."));
    EXPECT_FALSE(shows("\u2248 "));
    // The cell shows the square publication render of a 6000 × 4000 file.
    probe->entries[0].texture = FrameTexture::borrowed({3, 1440, 1440});
    probe->entries[0].source_size = kavelon_image::ImageSize{6000, 4000};
    probe->publication.profile = PublicationProfile::Instagram1x1;
    frame();
    EXPECT_TRUE(shows("\u2248 1440\u00D71440 \u00B7 JPEG \u00B7 90% \u00B7 \u22481.8 MB"));
    EXPECT_TRUE(shows("\u26A0 The profile will crop part of the frame"));
    probe->publication.profile = PublicationProfile::Original;
    frame();
    EXPECT_TRUE(shows("\u2248 6000\u00D74000 \u00B7 JPEG"));
    EXPECT_TRUE(shows("The original file is saved without re-encoding."));
    EXPECT_FALSE(shows("will crop"));
}

TEST_F(PanelPublishing, OnlyCustomShowsItsValuesAndPngHidesQuality) {
    // The size line needs a known file size; without it the "lossless" text checked below would
    // not be drawn.
    probe->entries[0].source_size = kavelon_image::ImageSize{6000, 4000};
    frame();
    EXPECT_FALSE(shows("Long side") || shows("Quality"));
    probe->publication.profile = PublicationProfile::Custom;
    frame();
    EXPECT_TRUE(shows("Long side") && shows("Quality") && shows("W 1.00") && shows("H 1.00"));
    click(id({"publishing"}, "PNG"));
    EXPECT_EQ(probe->publication.format, kavelon_domain::PublicationFormat::Png);
    EXPECT_FALSE(shows("Quality"));
    EXPECT_TRUE(shows("PNG \u00B7 lossless"));
    // This also empties the queue, so the check after the second click sees that click alone.
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0, 1}));
    click(id({"publishing"}, "PNG"));
    EXPECT_TRUE(probe.sent().empty()) << "picking what is chosen stores nothing";
}

// Fifty wheel units are one pixel. From 8190, 150 units would give 8193 and are held at 8192; 100
// units back then give 8190.
TEST_F(PanelPublishing, LongSideWheelsInWholePixels) {
    probe->publication.profile = PublicationProfile::Custom;
    probe->publication.long_side = 8190;
    frame();
    wheel(id({"publishing"}, "Long side"), 150.0f);
    EXPECT_EQ(probe->publication.long_side, 8192u);
    wheel(id({"publishing"}, "Long side"), -100.0f);
    EXPECT_EQ(probe->publication.long_side, 8190u);
}

TEST(PublicationResults, AppliedOnlyWhenSomethingChanged) {
    compare_test::ProbedView probe(2);
    (void)probe.sent();
    PublicationSettings before = probe->publication;
    PublicationSettings working = before;
    // Equal settings before and after are treated as no edit, so nothing is stored or rendered.
    apply_publication(*probe, before, working);
    EXPECT_TRUE(probe.sent().empty());
    working.profile = PublicationProfile::TelegramPhoto;
    apply_publication(*probe, before, working);
    EXPECT_EQ(probe->publication, working);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
