#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_ui/headless.hpp"
#include "kavelon_ui/wheel.hpp"

namespace kavelon_ui {
namespace {

// A scrollable panel with one number field at its top and many lines
// under it; the field takes the wheel while it is hovered.
struct Panel {
    HeadlessUi ui{ImVec2(400, 300)};
    ImVec2 field_centre{};
    ImVec2 text_centre{};
    float panel_scroll = 0.0f;
    float left_in_record = 0.0f;

    template <class F>
    bool frame(F&& apply) {
        bool changed = false;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::BeginChild("panel", ImVec2(300, 150), true);
            static int shown = 0;
            ImGui::SliderInt("value", &shown, 0, 255);
            const wheel::WheelItem item = wheel::WheelItem::last();
            const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
            field_centre = ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
            changed = apply(item);
            left_in_record = ui.input().smooth_scroll.y;
            for (int i = 0; i < 60; ++i) ImGui::Text("line %d", i);
            text_centre = ImVec2(field_centre.x, field_centre.y + 60);
            panel_scroll = ImGui::GetScrollY();
            ImGui::EndChild();
            ImGui::End();
        });
        return changed;
    }

    // Draws once to place the field, then hovers it for a frame.
    template <class F>
    void hover(F&& apply) {
        frame(apply);
        ui.set_mouse(field_centre, false);
        frame(apply);
    }
};

TEST(WheelStep, StepsPerFiftyPointsAndKeepsTheRest) {
    Panel p;
    std::uint8_t field = 10;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, 0, 255); };
    p.hover(apply);
    const int repaints = p.ui.recording_repainter().repaints();

    p.ui.scroll({0, 25});
    EXPECT_FALSE(p.frame(apply));
    p.ui.scroll({0, 25});
    EXPECT_TRUE(p.frame(apply)) << "two halves make one step, on the second";
    EXPECT_EQ(field, 11);
    EXPECT_GT(p.ui.recording_repainter().repaints(), repaints);

    p.ui.scroll({0, 120});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 13);
    p.ui.scroll({0, 30});  // 0.4 kept + 0.6
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 14);

    EXPECT_FALSE(p.frame(apply)) << "no movement, no change";
}

TEST(WheelStep, NegativeTravelTruncatesTowardZero) {
    Panel p;
    std::uint32_t field = 100;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, 0u, 1000u); };
    p.hover(apply);
    p.ui.scroll({0, -120});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 98u);
    p.ui.scroll({0, -20});  // -0.4 kept - 0.4: still no whole step
    EXPECT_FALSE(p.frame(apply));
    p.ui.scroll({0, -10});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 97u);
}

TEST(WheelStep, AtTheBoundTheTravelStillLosesItsWholeSteps) {
    Panel p;
    std::uint8_t field = 255;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, 0, 255); };
    p.hover(apply);
    p.ui.scroll({0, 120});
    EXPECT_FALSE(p.frame(apply));
    EXPECT_EQ(field, 255);
    p.ui.scroll({0, -70});  // 0.4 left of the 2.4 steps, minus 1.4
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 254);

    std::uint32_t low = 3;
    auto apply_low = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, low, 2u, 9u); };
    p.ui.scroll({0, -500});
    EXPECT_TRUE(p.frame(apply_low));
    EXPECT_EQ(low, 2u);
}

TEST(WheelStep, LeavingTheWidgetForgetsAPartStep) {
    Panel p;
    std::uint8_t field = 10;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, 0, 255); };
    p.hover(apply);
    p.ui.scroll({0, 30});
    EXPECT_FALSE(p.frame(apply));
    p.ui.set_mouse(ImVec2(390, 290), false);
    p.frame(apply);
    p.ui.set_mouse(p.field_centre, false);
    p.frame(apply);
    p.ui.scroll({0, 30});
    EXPECT_FALSE(p.frame(apply)) << "0.6 + 0.6 would have stepped";
    EXPECT_EQ(field, 10);
}

TEST(WheelStep, TakesTheScrollSoThePanelStaysPut) {
    Panel p;
    std::uint8_t field = 10;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, 0, 255); };
    p.hover(apply);
    p.ui.scroll({0, -100});
    p.frame(apply);
    p.frame(apply);
    EXPECT_EQ(field, 8);
    EXPECT_EQ(p.left_in_record, 0.0f);
    EXPECT_EQ(p.panel_scroll, 0.0f);

    // Over plain text the same movement scrolls the panel.
    p.ui.set_mouse(p.text_centre, false);
    p.frame(apply);
    p.ui.scroll({0, -100});
    p.frame(apply);
    p.frame(apply);
    EXPECT_GT(p.panel_scroll, 0.0f);
    EXPECT_EQ(field, 8);
}

TEST(WheelAdjust, HundredthOfTheRangeThousandthWithShift) {
    Panel p;
    float value = 0.0f;
    bool active = true;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::adjust(p.ui, item.id, active, value, -1.0f, 1.0f); };
    p.hover(apply);
    p.ui.scroll({0, 50});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_FLOAT_EQ(value, 0.02f);
    p.ui.hold({false, true, false, false});
    p.ui.scroll({0, 50});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_FLOAT_EQ(value, 0.022f);
    p.ui.hold({});
    p.ui.scroll({0, -25});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_FLOAT_EQ(value, 0.012f);
    EXPECT_EQ(p.left_in_record, 0.0f);

    value = 1.0f;
    p.ui.scroll({0, 50});
    EXPECT_FALSE(p.frame(apply)) << "at the top it stays at the top";
    EXPECT_EQ(value, 1.0f);

    active = false;
    value = 0.0f;
    p.ui.scroll({0, 50});
    EXPECT_FALSE(p.frame(apply));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(p.left_in_record, 50.0f) << "an inactive widget leaves the scroll to others";
}

}  // namespace
}  // namespace kavelon_ui
