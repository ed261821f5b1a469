// The edit panel's editing sections in a headless window: sliders and the
// wheel, block resets, curves per channel and the sharpening switch.

#include "panel_support.hpp"

namespace {

using kavelon_domain::CurveChannel;
using kavelon_domain::EditRecipe;
using kavelon_domain::NoiseReduction;
using kavelon_domain::SharpenSettings;
using panel_test::Panel;
namespace keys = i18n::keys;

// Sliders, switches and block resets are operated in opened sections, and each change is followed
// from the control through the commit to the stored recipe. Widget ids include a section scope
// such as "light", since labels like "Reset block" and "Threshold" occur in more than one section.
// Fifty wheel units are one notch, and its size depends on the slider's range. Which curve channel
// is chosen is kept in the ImGui window instead of the view, so it is read from there.
class PanelSections : public Panel {};

// Each resettable block gets at least one value away from neutral. The crop belongs to none of
// them and has to survive all the resets.
EditRecipe every_block_moved() {
    EditRecipe r;
    r.crop = {0.1f, 0.1f, 0.8f, 0.8f};
    r.set_exposure(0.2f);
    r.set_shadows(-0.3f);
    r.set_saturation(0.4f);
    r.set_tint(-0.1f);
    r.set_clarity(0.5f);
    r.noise_reduction = NoiseReduction::Strong;
    r.set_vignette(0.6f);
    r.set_grain(0.2f);
    r.curves.rgb.add_point(0.3f, 0.5f);
    return r;
}

TEST_F(PanelSections, OnlyLightAndToneStartsOpen) {
    EXPECT_TRUE(shows("Exposure"));
    for (const char* closed : {"Saturation", "All channels (RGB)", "Clarity", "Vignette", "Horizon",
                               "Show difference"})
        EXPECT_FALSE(shows(closed)) << closed;
}

TEST_F(PanelSections, ResetBlockTouchesOnlyItsBlock) {
    struct Case {
        i18n::Key title;
        const char* scope;
        void (*expected)(EditRecipe&);
    };
    const Case cases[] = {
        {keys::light_and_tone, "light", [](EditRecipe& r) { r.reset_light(); }},
        {keys::color, "color", [](EditRecipe& r) { r.reset_color(); }},
        {keys::detail, "detail", [](EditRecipe& r) { r.reset_details(); }},
        {keys::effects, "effects", [](EditRecipe& r) { r.reset_effects(); }},
        {keys::curves, "curves", [](EditRecipe& r) { r.curves = {}; }},
    };
    // The recipe is filled again in each round, so what an earlier reset removed cannot hide a
    // fault in the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        recipe() = every_block_moved();
        open(c.title);
        const std::string button = c.title == keys::curves ? "Reset curves" : "Reset block";
        click(id({c.scope}, button));
        EditRecipe expected = every_block_moved();
        c.expected(expected);
        EXPECT_EQ(recipe(), expected);
    }
}

// One notch is 0.02. Two notches back with Shift are -0.04 / 10 = -0.004, which gives 0.016. From
// 0.99, ten notches would reach 1.19 and stop at 1.
TEST_F(PanelSections, TheWheelMovesASliderWithoutLeavingItsRange) {
    wheel(id({"light"}, "Exposure"), 50.0f);
    EXPECT_FLOAT_EQ(recipe().exposure, 0.02f);
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0})) << "the control only changed the copy";
    wheel(id({"light"}, "Exposure"), -100.0f, true);
    EXPECT_FLOAT_EQ(recipe().exposure, 0.016f) << "a tenth with Shift";
    recipe().set_exposure(0.99f);
    wheel(id({"light"}, "Exposure"), 500.0f);
    EXPECT_EQ(recipe().exposure, 1.0f);
}

// Six notches in one burst are one step back; a burst after a pause is the
// next step.
TEST_F(PanelSections, AWheelBurstOnASliderIsOneUndoStep) {
    const auto at = find(id({"light"}, "Exposure"));
    ASSERT_TRUE(at);
    ui.set_mouse(*at, false);
    frame();
    auto burst = [&] {
        for (int notch = 0; notch < 6; ++notch) {
            ui.scroll({0.0f, 50.0f});
            frame();
            frame();
        }
        // These idle frames let the wheel edit close; without them the second burst would join the
        // first undo step.
        for (int i = 0; i < 12; ++i) frame();  // the pause
    };
    burst();
    EXPECT_FLOAT_EQ(recipe().exposure, 0.12f);
    burst();
    EXPECT_FLOAT_EQ(recipe().exposure, 0.24f);
    probe->undo();
    // Undo goes from 0.24 straight to 0.12. Had each notch been a step of its own, it would have
    // stopped at 0.22.
    EXPECT_FLOAT_EQ(recipe().exposure, 0.12f);
    probe->undo();
    EXPECT_FLOAT_EQ(recipe().exposure, 0.0f);
    EXPECT_FALSE(probe->can_undo());
}

// The curves section has no level values of its own: its Blacks and Whites sliders write the same
// recipe fields as the light section. With both sections open, each value must therefore be drawn
// twice.
TEST_F(PanelSections, LevelsOfCurvesAreTheLightSliders) {
    open(keys::curves);
    recipe().set_black_point(-0.5f);
    wheel(id({"curves"}, "Whites"), 100.0f);
    EXPECT_FLOAT_EQ(recipe().white_point, 0.04f);
    frame();
    const auto shown = [&](const std::string& value) {
        std::size_t count = 0;
        // The search resumes one character after each hit until nothing more is found.
        for (std::size_t at = drawn.find(value); at != std::string::npos; at = drawn.find(value, at + 1)) ++count;
        return count;
    };
    EXPECT_EQ(shown("-0.50"), 2u) << "Blacks in both sections";
    EXPECT_EQ(shown("0.04"), 2u) << "Whites in both sections";
}

class CurveEditing : public Panel {
protected:
    void SetUp() override {
        Panel::SetUp();
        open(keys::curves);
    }
    // A double click a quarter into the square, off the diagonal.
    void add_point() {
        const auto top = find(id({"curves"}, "curve"));
        ASSERT_TRUE(top);
        const ImVec2 at(top->x + 50.0f, top->y + 60.0f);
        // ImGui reads the mouse once per frame, so each press and each release needs a frame of
        // its own to be recognised as a double click.
        for (int i = 0; i < 2; ++i) {
            ui.set_mouse(at, true);
            frame();
            ui.set_mouse(at, false);
            frame();
        }
        away();
    }
    CurveChannel stored_channel() {
        // The fallback of -1 matches no channel, so a value that was never written cannot be
        // mistaken for the composite curve.
        return static_cast<CurveChannel>(window()->StateStorage.GetInt(ImHashStr("curve_channel"), -1));
    }
};

TEST_F(CurveEditing, TheChosenChannelIsEditedAlone) {
    EXPECT_EQ(stored_channel(), CurveChannel::Rgb) << "written on every pass, composite at first";
    click(id({"curves"}, "Red"));
    EXPECT_EQ(stored_channel(), CurveChannel::Red);
    add_point();
    // An untouched curve stores no points, so a length of 0 shows that the other channels were
    // left alone, while the edited one has at least three.
    EXPECT_GE(recipe().curves.red.len, 3u);
    EXPECT_EQ(recipe().curves.rgb.len, 0u);
    EXPECT_EQ(recipe().curves.green.len, 0u);
    EXPECT_EQ(recipe().curves.blue.len, 0u);

    // The channel outlives the frame and the view.
    click(id("f1.jpg##frame1"));
    EXPECT_EQ(stored_channel(), CurveChannel::Red);
    // The view is destroyed and built anew while the ImGui window lives on, which is why the
    // chosen channel is still Red afterwards.
    probe.view.reset();
    kavelon_edit::CompareServices detached;
    // The new view gets its ends of two channels but no worker behind them. Its edits can be
    // checked in the recipe, but nothing is rendered.
    detached.spawn = [](std::shared_ptr<kavelon_base::Repainter>, kavelon_edit::render::DecodeFn) {
        auto commands = kavelon_base::unbounded_channel<kavelon_edit::render::Command>();
        auto messages = kavelon_base::unbounded_channel<kavelon_edit::render::Message>();
        return kavelon_edit::render::EngineChannels{std::move(commands.first), std::move(messages.second)};
    };
    probe.view.emplace(kavelon_edit::test::frames(2), std::map<kavelon_domain::PhotoId, kavelon_edit::TextureRef>{},
                       std::move(detached));
    // The switch belongs to the view, so the new one has to be set again.
    probe->sync_edits = false;
    add_point();
    EXPECT_GE(recipe().curves.red.len, 3u);
    EXPECT_EQ(recipe().curves.rgb.len, 0u);
}

TEST_F(CurveEditing, ResetCurvesKeepsTheLevels) {
    add_point();
    recipe().set_black_point(0.2f);
    click(id({"curves"}, "Reset curves"));
    EXPECT_TRUE(recipe().curves.is_identity());
    // Levels are drawn in the curves section but belong to the light block, so the curves reset
    // leaves them alone.
    EXPECT_EQ(recipe().black_point, 0.2f);
}

// The first value is the strength, and zero means off. Switching on sets it to 0.5 and switching
// off sets it to 0, while radius and threshold keep what the user chose. The sliders appear
// without a further frame().
TEST_F(PanelSections, SharpnessSwitchShowsItsSlidersInTheSamePass) {
    open(keys::detail);
    recipe().sharpen = {0.0f, 2.5f, 0.1f};
    frame();
    EXPECT_FALSE(shows("Strength"));
    click(id({"detail"}, "Sharpness"));
    EXPECT_EQ(recipe().sharpen, (SharpenSettings{0.5f, 2.5f, 0.1f}));
    EXPECT_TRUE(shows("Strength") && shows("Radius") && shows("Threshold") && shows("Judge sharpness"));
    wheel(id({"detail"}, "Radius"), 50.0f);
    // One notch moves the radius by 0.075, from 2.5 to 2.575.
    EXPECT_FLOAT_EQ(recipe().sharpen.radius, 2.575f);
    click(id({"detail"}, "Sharpness"));
    EXPECT_EQ(recipe().sharpen, (SharpenSettings{0.0f, 2.575f, 0.1f}));
    EXPECT_FALSE(shows("Strength") || shows("Radius") || shows("Judge sharpness"));
}

// Picking the same level again still commits and renders frame 0, but an unchanged recipe is not
// recorded in the history.
TEST_F(PanelSections, PickingTheCurrentNoiseLevelAddsNoStep) {
    open(keys::detail);
    click(id({"detail"}, "Weak"));
    EXPECT_EQ(recipe().noise_reduction, NoiseReduction::Weak);
    EXPECT_EQ(probe->undo_stack.size(), 1u);
    (void)probe.sent();
    click(id({"detail"}, "Weak"));
    EXPECT_EQ(probe.rendered_frames(), (std::vector<std::size_t>{0})) << "committed";
    EXPECT_EQ(probe->undo_stack.size(), 1u);
}

// Grain cannot go below zero, so the first turn has no effect. Two notches then add 0.02, half of
// what they add to exposure.
TEST_F(PanelSections, GrainKeepsItsOwnRange) {
    open(keys::effects);
    wheel(id({"effects"}, "Grain"), -50.0f);
    EXPECT_EQ(recipe().grain, 0.0f);
    wheel(id({"effects"}, "Grain"), 100.0f);
    EXPECT_FLOAT_EQ(recipe().grain, 0.02f);
}

TEST_F(PanelSections, SliderValuesFollowTheLanguage) {
    recipe().set_contrast(-0.25f);
    frame();
    EXPECT_TRUE(shows("-0.25"));
    // Sections are keyed by their title, so the Russian one counts as new; Light and tone starts
    // open, which is why it need not be opened here.
    i18n::set_current_lang(i18n::Lang::Ru);
    frame();
    EXPECT_TRUE(shows("-0,25"));
    EXPECT_TRUE(shows("Контраст"));
}

}  // namespace
