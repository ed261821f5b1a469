// The Crop section in a headless window: the tool switch, the readout, the
// horizon and the aspect chips.

#include "compare/panel/ratio_chips.hpp"
#include "panel_support.hpp"

namespace {

using kavelon_app::compare::panel::ASPECTS;
using kavelon_app::compare::panel::chip_label;
using kavelon_app::compare::panel::miniature;
using kavelon_edit::CropAspect;
using panel_test::Panel;
namespace keys = i18n::keys;

// With the Crop section open, clicks and wheel turns change the active frame's recipe or the
// view's crop tool and aspect, two kinds of state that behave differently. Crop and horizon live
// in the recipe, while the tool and the aspect belong to the view and cause renders without an
// undo step. Chips are addressed by their position in ASPECTS, whose order the label test fixes.
// The last test checks labels and miniature shapes without a window.
class PanelCrop : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        open(keys::crop);
    }
};

TEST_F(PanelCrop, ReadoutShowsTheWorkingCropInPercent) {
    EXPECT_TRUE(shows("crop 100%×100% @ 0%,0%"));
    // The crop holds x, y, width and height as fractions, while the readout puts the size first
    // and the position after it.
    recipe().crop = {0.125f, 0.3f, 0.5f, 0.6f};
    frame();
    EXPECT_TRUE(shows("crop 50%×60% @ 12%,30%")) << drawn;  // 12.5 rounds to even
}

TEST_F(PanelCrop, FrameSwitchesTheToolAfterTheCommit) {
    click(id({"crop"}, "Frame"));
    EXPECT_TRUE(probe->crop_tool);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0}));
    // A zoom other than 1 makes the reset visible when the tool goes off.
    probe->entries[0].zoom = 3.0f;
    click(id({"crop"}, "Frame"));
    EXPECT_FALSE(probe->crop_tool);
    EXPECT_EQ(probe->entries[0].zoom, 1.0f);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0})) << "to show the cropped frame again";
    EXPECT_FALSE(probe->can_undo()) << "the tool is not part of the history";
}

TEST_F(PanelCrop, FullFrameResetsCropAndHorizon) {
    recipe().crop = {0.2f, 0.2f, 0.5f, 0.5f};
    recipe().straighten = 7.0f;
    click(id({"crop"}, "Full frame"));
    EXPECT_EQ(recipe().crop, kavelon_domain::NormalizedCrop{});
    EXPECT_EQ(recipe().straighten, 0.0f);
}

// Fifty units turn the horizon by 0.9 degrees, and the fine step is a tenth of that, 0.09. From
// 44.5, 100 units would reach 46.3 and stop at 45.
TEST_F(PanelCrop, HorizonWheelStepsAndShowsDegrees) {
    wheel(id({"crop"}, "Horizon"), 50.0f);
    EXPECT_FLOAT_EQ(recipe().straighten, 0.9f);
    wheel(id({"crop"}, "Horizon"), 50.0f, true);
    EXPECT_FLOAT_EQ(recipe().straighten, 0.99f);
    frame();
    EXPECT_TRUE(shows("0.99\u00B0"));
    recipe().straighten = 44.5f;
    wheel(id({"crop"}, "Horizon"), 100.0f);
    EXPECT_EQ(recipe().straighten, 45.0f);
    // A turn back to almost level is stored as level.
    recipe().straighten = 0.015f;
    // Five units in fine mode are 0.009 degrees, so 0.015 becomes 0.006, which is close enough to
    // zero to be stored as 0.
    wheel(id({"crop"}, "Horizon"), -5.0f, true);
    EXPECT_EQ(recipe().straighten, 0.0f);
}

TEST_F(PanelCrop, ChipsChooseTheAspectAndSwitchTheToolOn) {
    EXPECT_FALSE(shows("Safe areas")) << "no overlay controls while Free";
    click(chip(4));
    EXPECT_EQ(probe->crop_aspect, CropAspect::Landscape3x2);
    EXPECT_TRUE(probe->crop_tool);
    // Two renders of the same frame: one for the tool coming on, one for the new aspect.
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0, 0}));
    EXPECT_TRUE(shows("Safe areas")) << "the fixed frame's grid is chosen here";
    click(chip(4));
    EXPECT_TRUE(probe.sent().empty()) << "the stored aspect again changes nothing";
    click(chip(8));
    EXPECT_EQ(probe->crop_aspect, CropAspect::Golden);
    click(chip(0));
    EXPECT_EQ(probe->crop_aspect, CropAspect::Free);
    EXPECT_TRUE(probe->crop_tool) << "an aspect always leaves the tool on";
}

// A chip is as wide as its label needs: the Russian "Free" is longer than
// the common width leaves for it.
TEST_F(PanelCrop, AChipHoldsItsWholeLabel) {
    i18n::set_current_lang(i18n::Lang::Ru);
    open(keys::crop);  // the section is keyed by its title
    const auto at = find(chip(0));
    ASSERT_TRUE(at);
    float right = at->x;
    // The pointer walks one pixel at a time from a point known to hit the chip, and the last
    // position where ImGui still reports the chip as hovered is its edge. The second loop does the
    // same to the left.
    for (float x = at->x; x < panel_test::WIDTH; x += 1.0f) {
        ui.set_mouse(ImVec2(x, at->y), false);
        frame();
        if (GImGui->HoveredId != chip(0)) break;
        right = x;
    }
    float left = at->x;
    for (float x = at->x; x > 0.0f; x -= 1.0f) {
        ui.set_mouse(ImVec2(x, at->y), false);
        frame();
        if (GImGui->HoveredId != chip(0)) break;
        left = x;
    }
    const std::string label = chip_label(CropAspect::Free);
    // The label is measured at 11 px without wrapping, so this is its full width on one line.
    const float text = ImGui::GetFont()->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, label.c_str()).x;
    // Both edge pixels belong to the chip, hence the added 1. The 24 px are the room the chip
    // needs besides its text.
    EXPECT_GE(right - left + 1.0f, 24.0f + text) << "the label ends inside its chip";
}

TEST(AspectChips, LabelsAndMiniatures) {
    i18n::set_current_lang(i18n::Lang::En);
    std::vector<std::string> labels;
    for (const CropAspect a : ASPECTS) labels.push_back(chip_label(a));
    // The golden label keeps its decimal comma in English too.
    EXPECT_EQ(labels, (std::vector<std::string>{"Free", "1:1", "4:5", "3:4", "3:2", "16:9", "1.91:1", "9:16",
                                                "\u03C6 1,618"}));
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(chip_label(CropAspect::Free), "Свободно");

    // A shape is scaled to fit the box and centred on the other axis. For 3:2 the width is 14, the
    // height 14 / 1.5 = 9.33 and y = (16 - 9.33) / 2 = 3.33. For 4:5 the height is 16, the width
    // 12.8 and x = 0.6. Free has no ratio and fills the box.
    struct Case {
        CropAspect aspect;
        float x, y, width, height;
    };
    // The 14 × 16 box: wide shapes span its width, tall ones its height.
    const Case cases[] = {{CropAspect::Free, 0, 0, 14, 16},
                          {CropAspect::Square, 0, 1, 14, 14},
                          {CropAspect::Portrait4x5, 0.6f, 0, 12.8f, 16},
                          {CropAspect::Landscape3x2, 0, 10.0f / 3.0f, 14, 28.0f / 3.0f},
                          {CropAspect::Story9x16, 2.5f, 0, 9, 16}};
    for (const Case& c : cases) {
        const auto m = miniature(c.aspect);
        EXPECT_FLOAT_EQ(m.x, c.x) << chip_label(c.aspect);
        EXPECT_FLOAT_EQ(m.y, c.y) << chip_label(c.aspect);
        EXPECT_FLOAT_EQ(m.width, c.width) << chip_label(c.aspect);
        EXPECT_FLOAT_EQ(m.height, c.height) << chip_label(c.aspect);
    }
}

}  // namespace
