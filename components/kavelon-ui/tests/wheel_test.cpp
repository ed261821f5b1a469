#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>
#include <vector>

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
    int shown = 0;  // what the slider itself edits; the wheel works on the field under test

    template <class F>
    bool frame(F&& apply) {
        bool changed = false;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::BeginChild("panel", ImVec2(300, 150), true);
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

// Each case scrolls a hovered field in turn and checks every step.
TEST(WheelStep, ScrollSequences) {
    struct Step {
        float points;
        bool changed;
        std::uint8_t field;
    };
    const struct {
        std::string_view what;
        std::uint8_t start, min, max;
        std::vector<Step> steps;
    } cases[] = {
        {"two halves make one step, on the second", 10, 0, 255, {{25, false, 10}, {25, true, 11}}},
        {"120 points step twice and keep 0.4", 10, 0, 255, {{120, true, 12}, {30, true, 13}, {0, false, 13}}},
        {"negative travel truncates toward zero", 100, 0, 255, {{-120, true, 98}, {-20, false, 98}, {-10, true, 97}}},
        // At the bound the whole steps are still used up: with 2.4 steps
        // kept, -1.4 would come back to 1 and change nothing.
        {"the bound uses up whole steps", 255, 0, 255, {{120, false, 255}, {-70, true, 254}}},
        {"clamped to the bounds", 3, 2, 9, {{-500, true, 2}, {-50, false, 2}, {1000, true, 9}}},
    };
    for (const auto& c : cases) {
        Panel p;
        std::uint8_t field = c.start;
        auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, c.min, c.max); };
        p.hover(apply);
        for (const Step& step : c.steps) {
            const int repaints = p.ui.recording_repainter().repaints();
            if (step.points != 0) p.ui.scroll({0, step.points});
            EXPECT_EQ(p.frame(apply), step.changed) << c.what << " at " << step.points;
            EXPECT_EQ(field, step.field) << c.what << " at " << step.points;
            EXPECT_EQ(p.ui.recording_repainter().repaints() > repaints, step.changed) << c.what;
        }
    }
}

TEST(WheelStep, WideFieldsSaturateAtTheirType) {
    Panel p;
    std::uint32_t field = 4294967290u;
    auto apply = [&](const wheel::WheelItem& item) { return wheel::wheel_step(p.ui, item, field, 0u, 4294967295u); };
    p.hover(apply);
    p.ui.scroll({0, 1000});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 4294967295u);
    field = 1;
    p.ui.scroll({0, -1000});
    EXPECT_TRUE(p.frame(apply));
    EXPECT_EQ(field, 0u);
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

// Scrolling over the panel brings a field under the pointer; it leaves that
// burst to the panel and takes the next one, which began with the pointer
// already on it. Both kinds of field follow the same rule.
TEST(WheelBurst, AFieldTheScrollingBroughtUnderThePointerWaitsForTheNextBurst) {
    for (const bool integer : {false, true}) {
        Panel p;
        std::uint8_t whole = 10;
        float value = 0.0f;
        auto apply = [&](const wheel::WheelItem& item) {
            return integer ? wheel::wheel_step(p.ui, item, whole, 0, 255)
                           : wheel::adjust(p.ui, item.id, item.hovered || item.dragged, value, -1.0f, 1.0f);
        };
        auto wheel_at = [&](double t) {
            p.ui.set_time(t);
            p.ui.scroll({0, 50});
            return p.frame(apply);
        };
        p.frame(apply);
        p.ui.set_mouse(p.text_centre, false);
        p.frame(apply);
        EXPECT_FALSE(wheel_at(1.0));
        p.ui.set_mouse(p.field_centre, false);
        EXPECT_FALSE(wheel_at(1.1)) << integer;
        EXPECT_EQ(p.left_in_record, 50.0f) << "the panel keeps the burst";
        EXPECT_FALSE(wheel_at(1.3)) << integer;
        EXPECT_TRUE(wheel_at(1.8)) << "a new burst over the resting pointer";
        EXPECT_EQ(p.left_in_record, 0.0f);
        EXPECT_TRUE(wheel_at(1.9)) << "and the rest of it";
        // The toolkit scrolls the panel in the burst's very first frame, so a
        // field first hovered then may have been brought by it.
        p.ui.set_mouse(p.text_centre, false);
        p.ui.set_time(2.6);
        p.frame(apply);
        p.ui.set_mouse(p.field_centre, false);
        EXPECT_FALSE(wheel_at(3.5)) << "hovered first in the burst's first frame";
        EXPECT_EQ(p.left_in_record, 50.0f);
        if (integer) {
            EXPECT_EQ(whole, 12);
        } else {
            EXPECT_FLOAT_EQ(value, 0.04f);
        }
    }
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
