/*
 * Runs the viewer's and the comparison's drawing code in a headless UI and judges it by the
 * vertices it adds to the draw list. No vertices means nothing was drawn, and a known colour among
 * them means that a certain part was. Colour and layout sums that need no UI are called directly.
 * The overlay controls are tested as live widgets instead, with simulated clicks that run over
 * several frames and change a settings object kept between them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "kavelon_app/compare/edited_badge.hpp"
#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_app/viewer/histogram_panel.hpp"
#include "kavelon_app/viewer/minimap.hpp"
#include "kavelon_ui/colour.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_app::viewer::Rect;
namespace histogram = kavelon_app::histogram;
namespace overlay = kavelon_app::compare::overlay;

// Paints into a full-screen window of one headless frame and keeps the
// colours of every vertex and how many there were.
class Paint : public ::testing::Test {
protected:
    // Only the vertices added by `draw` count: the list's size is noted first, so anything the
    // window itself put there is left out. The colours are cleared on each call, which lets one
    // test paint several times and compare the results.
    void paint(const std::function<void(ImDrawList&)>& draw) {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 800));
            ImGui::Begin("paint", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            ImDrawList& list = *ImGui::GetWindowDrawList();
            const int before = list.VtxBuffer.Size;
            draw(list);
            vertices = list.VtxBuffer.Size - before;
            colours.clear();
            for (int i = before; i < list.VtxBuffer.Size; ++i) colours.insert(list.VtxBuffer[i].col);
            ImGui::End();
        });
    }
    // Compares the packed colour exactly, so a shade that is off by one counts as not drawn. A
    // single vertex of the colour is enough.
    bool drew(ImU32 colour) const { return colours.contains(colour); }

    kavelon_ui::HeadlessUi ui;
    int vertices = 0;
    std::set<ImU32> colours;
};

// The three colours the exposure dot can take. At alpha 255 premultiplying leaves the channels as
// they are.
const ImU32 GOOD = kavelon_ui::premultiplied(60, 190, 90, 255);
const ImU32 WARNING = kavelon_ui::premultiplied(230, 190, 60, 255);
const ImU32 PROBLEM = kavelon_ui::premultiplied(230, 70, 70, 255);

// Nothing has been counted, which rates as good exposure, and the curves still run flat along the
// panel. A panel without data is therefore not the same as a panel that is left out.
TEST_F(Paint, EmptyHistogramStillDrawsItsPanelAndAGoodDot) {
    paint([](ImDrawList& p) { histogram::draw(p, {{0, 0}, {1000, 700}}, {}); });
    EXPECT_GT(vertices, 0);
    EXPECT_TRUE(drew(GOOD));
    EXPECT_TRUE(drew(kavelon_ui::premultiplied(0, 0, 0, 170)));
    EXPECT_TRUE(drew(kavelon_ui::premultiplied(232, 86, 86, 255)));  // the flat red curve
}

TEST_F(Paint, HistogramDotFollowsTheExposure) {
    // 30 of 1000 pixels sit in the top bin, which is 3 % clipped. The mean is about 0.52 and would
    // be fine by itself, so the clipping alone turns the dot to the problem colour.
    histogram::ChannelHistograms bright;
    bright.luma[128] = 970;
    bright.luma[255] = 30;
    paint([&](ImDrawList& p) { histogram::draw(p, {{0, 0}, {1000, 700}}, bright); });
    EXPECT_TRUE(drew(PROBLEM));
    EXPECT_FALSE(drew(GOOD) || drew(WARNING));
}

TEST_F(Paint, HistogramThatDoesNotFitDrawsNothing) {
    // 135 is one short of the 136 that the panel and its margins need across, so the whole panel
    // is skipped rather than squeezed.
    paint([](ImDrawList& p) { histogram::draw(p, {{0, 0}, {135, 700}}, {}); });
    EXPECT_EQ(vertices, 0);
}

// The capture data is left out in two separate cases: when there are no lines, and when the area
// is too low for them. The first call, with both lines and room, shows that the same input does
// draw otherwise.
TEST_F(Paint, CaptureDataNeedsLinesAndRoom) {
    const Rect area{{0, 0}, {1000, 700}};
    paint([&](ImDrawList& p) { histogram::draw_exif(p, area, {"Camera X", "1/250 s"}, false, 0.0f, nullptr); });
    EXPECT_TRUE(drew(kavelon_ui::premultiplied(220, 220, 220, 220)));
    paint([&](ImDrawList& p) { histogram::draw_exif(p, area, {}, false, 0.0f, nullptr); });
    EXPECT_EQ(vertices, 0);
    paint([&](ImDrawList& p) { histogram::draw_exif(p, {{0, 0}, {1000, 20}}, {"Camera X", "1/250 s"}, false, 0.0f, nullptr); });
    EXPECT_EQ(vertices, 0);
}

TEST(OverlayColour, OpacityScalesTheAlphaAndPremultiplies) {
    kavelon_domain::OverlaySettings s;
    s.opacity = 0.0f;
    EXPECT_EQ(overlay::line_colour(s), (overlay::LineColour{0, 0, 0, 0}));
    s.opacity = 1.0f;
    EXPECT_EQ(overlay::line_colour(s), (overlay::LineColour{255, 255, 255, 255}));
    // An opacity of 0.6 turns alpha 255 into 153. The channels are scaled by the same share, so
    // 200 becomes 120 and 100 becomes 60. A colour whose own alpha is 0 stays invisible at any
    // opacity.
    s.opacity = 0.6f;
    s.color = {200, 100, 0, 255};
    EXPECT_EQ(overlay::line_colour(s), (overlay::LineColour{120, 60, 0, 153}));
    s.color[3] = 0;
    EXPECT_EQ(overlay::line_colour(s).a, 0);
}

// In 1600 × 900 the height is the limit: 900 × 9 / 16 gives a width of 506.25, and half of the
// remaining 1093.75 puts the left edge at 546.875. In 90 × 400 the width is the limit: 90 × 16 / 9
// gives a height of 160, so the top lies at (400 - 160) / 2 = 120.
TEST(OverlayColour, StoryFrameIsTheLargestCentredNineBySixteen) {
    EXPECT_EQ(overlay::story_frame({{0, 0}, {1600, 900}}), (Rect{{546.875f, 0}, {1053.125f, 900}}));
    EXPECT_EQ(overlay::story_frame({{0, 0}, {90, 400}}), (Rect{{0, 120}, {90, 280}}));
}

// The grid and the safe zones have a switch each, and either must draw while the other is off.
// Full opacity makes the lines plain white, so they can be looked up as such.
TEST_F(Paint, OverlayDrawsGridAndSafeZonesIndependently) {
    kavelon_domain::OverlaySettings s;
    s.opacity = 1.0f;
    const Rect picture{{100, 100}, {900, 600}};
    paint([&](ImDrawList& p) { overlay::draw_overlay(p, picture, s); });
    EXPECT_EQ(vertices, 0);  // neither switched on
    s.visible = true;
    paint([&](ImDrawList& p) { overlay::draw_overlay(p, picture, s); });
    EXPECT_TRUE(drew(IM_COL32_WHITE));
    const int grid_only = vertices;
    s.visible = false;
    s.safe_areas = true;
    paint([&](ImDrawList& p) { overlay::draw_overlay(p, picture, s); });
    EXPECT_TRUE(drew(IM_COL32_WHITE));
    EXPECT_TRUE(drew(kavelon_ui::premultiplied(77, 77, 77, 77)));  // the zones at 30 %
    EXPECT_GT(grid_only, 0);
    s.visible = true;
    // Both switches are on here, so the missing width is the only reason left for drawing nothing.
    paint([&](ImDrawList& p) { overlay::draw_overlay(p, {{100, 100}, {100, 600}}, s); });
    EXPECT_EQ(vertices, 0);  // no width: nothing at all
}

TEST_F(Paint, EditedBadgeIsVioletAtTheCorner) {
    paint([](ImDrawList& p) { kavelon_app::compare::cell::draw_edited_badge(p, {{10, 20}, {500, 400}}, 0.0f); });
    EXPECT_TRUE(drew(IM_COL32(124, 58, 237, 255)));
    EXPECT_TRUE(drew(IM_COL32_WHITE));
}

// In the first call one rectangle spans -500 to 1500 across and encloses the other, so there is a
// common part to outline in white. In the second it starts at 2000, beyond the other's right edge
// at 1000, and the white outline has to go. The map is painted without a texture in both.
TEST_F(Paint, MinimapOutlinesOnlyAVisiblePart) {
    const Rect map{{14, 600}, {234, 710}};
    paint([&](ImDrawList& p) {
        kavelon_app::viewer::Minimap::draw(map, p, nullptr, {{-500, -100}, {1500, 900}}, {{0, 0}, {1000, 800}});
    });
    EXPECT_TRUE(drew(IM_COL32_WHITE));
    EXPECT_TRUE(drew(kavelon_ui::premultiplied(210, 210, 210, 210)));
    paint([&](ImDrawList& p) {
        kavelon_app::viewer::Minimap::draw(map, p, nullptr, {{2000, 0}, {4000, 1000}}, {{0, 0}, {1000, 800}});
    });
    EXPECT_FALSE(drew(IM_COL32_WHITE));
}

}  // namespace

namespace {

// The controls in a window of their own; each frame keeps what they said
// and where the last item (the safe-areas box) lies.
class OverlayControls : public ::testing::Test {
protected:
    // The current language belongs to the whole process, so it is set before each test and put
    // back to Russian afterwards. Otherwise the tests that run later would inherit English.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
    bool frame() {
        bool changed = false;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("controls", nullptr, ImGuiWindowFlags_NoDecoration);
            changed = overlay::overlay_controls(ui, settings, "lightbox_overlay");
            // ImGui reports the rectangle of the item submitted last, so it has to be read before
            // anything else is added to the window.
            last_item = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                               (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
            ImGui::End();
        });
        return changed;
    }
    // Press and release at a place; true when either frame reported a change.
    bool click(ImVec2 at) {
        // Press and release take a frame each, because ImGui has to see the button go down in one
        // frame and come up in a later one.
        ui.set_mouse(at, true);
        const bool down = frame();
        ui.set_mouse(at, false);
        // frame() stands on the left so that the release frame always runs. With `down` first, a
        // change on the press would skip it and leave the release unprocessed.
        return frame() || down;
    }

    kavelon_ui::HeadlessUi ui;
    // Kept from frame to frame, so a second click on the same box undoes the first.
    kavelon_domain::OverlaySettings settings;
    ImVec2 last_item;
};

TEST_F(OverlayControls, GridToggleAndSafeAreasChangeTheSettings) {
    // A frame without input reports no change. It also lays the window out once, so the first
    // click has something to hit.
    EXPECT_FALSE(frame());
    EXPECT_TRUE(click(ImVec2(12, 12)));  // "Grid", the first item
    EXPECT_TRUE(settings.visible);
    EXPECT_TRUE(click(ImVec2(12, 12)));
    EXPECT_FALSE(settings.visible);
    // With the grid hidden the safe-areas box still works.
    frame();
    // The place comes from the extra frame just run, which was laid out with the grid already off.
    // The position measured before that could belong to another layout.
    EXPECT_TRUE(click(last_item));
    EXPECT_TRUE(settings.safe_areas);
    // The change is reported once, in the frame where it happens, and not for as long as the box
    // stays ticked.
    EXPECT_FALSE(frame());
}

}  // namespace
