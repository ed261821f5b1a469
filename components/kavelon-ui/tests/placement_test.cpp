/*
 * Checks where windows may stand and how opaque an inactive one is. Remembered rectangles are
 * given back only if they fit the content area passed with the query, while fitting moves or cuts
 * a rectangle until it lies on the screen. The fading tests run a headless interface with a clock
 * set by hand, so the opacity can be followed frame by frame as the pointer and the focus change.
 */
#include "kavelon_ui/placement.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>

#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_ui::ScreenRect;
using kavelon_ui::WindowPlacement;

struct RememberCase {
    const char* name;
    ScreenRect rect;
    bool returned;
};

// The borders count as inside: a bottom of 800 is accepted and 801 is not. Every ordered
// comparison with a NaN is false, so a check that only looks for edges lying outside would let
// that rectangle through.
TEST(WindowPlacement, AnswersOnlyForRectanglesWhollyOnScreen) {
    const ScreenRect content{{0, 0}, {1000, 800}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RememberCase cases[] = {
        {"inside", {{100, 100}, {400, 300}}, true},
        {"touching every border", {{0, 0}, {1000, 800}}, true},
        {"dragged past the right edge", {{800, 100}, {1100, 300}}, false},
        {"above the top", {{100, -1}, {400, 300}}, false},
        {"below the bottom", {{100, 100}, {400, 801}}, false},
        {"not a number", {{nan, 100}, {400, 300}}, false},
    };
    for (const auto& c : cases) {
        WindowPlacement placement;
        placement.remember(7, c.rect);
        const auto got = placement.remembered(7, content);
        EXPECT_EQ(got.has_value(), c.returned) << c.name;
        if (got) {
            EXPECT_EQ(got->max.x, c.rect.max.x) << c.name;
        }
    }
    EXPECT_FALSE(WindowPlacement{}.remembered(7, content));
}

TEST(WindowPlacement, WindowOutsideAfterTheScreenShrankIsForgottenForThatScreenOnly) {
    WindowPlacement placement;
    // The right edge at 1200 fits a content width of 1280 but not one of 1000, so the same entry
    // gives two answers.
    placement.remember(1, {{900, 100}, {1200, 300}});
    EXPECT_TRUE(placement.remembered(1, {{0, 0}, {1280, 800}}));
    EXPECT_FALSE(placement.remembered(1, {{0, 0}, {1000, 800}}));
    placement.remember(1, {{10, 10}, {20, 20}});  // a later draw replaces it
    EXPECT_EQ(placement.remembered(1, {{0, 0}, {1000, 800}})->min.x, 10.0f);
}

TEST(FittedInside, MovesAndShrinksAWindowOntoTheScreen) {
    // The screen starts at y = 20, so a fit that took the origin for its corner would fail. A
    // window of 1000 to 1400 keeps its width of 400 and ends at 1280, hence starts at 880. One of
    // 1920 by 1080 is cut to 1280 by 780 and fills the screen.
    const ScreenRect screen{{0, 20}, {1280, 800}};
    const struct {
        const char* name;
        ScreenRect window;
        ScreenRect fitted;
    } cases[] = {
        {"inside stays", {{100, 100}, {500, 400}}, {{100, 100}, {500, 400}}},
        {"past the right edge moves left", {{1000, 100}, {1400, 400}}, {{880, 100}, {1280, 400}}},
        {"above the top moves down", {{100, -150}, {500, 250}}, {{100, 20}, {500, 420}}},
        {"past the bottom moves up", {{100, 700}, {500, 900}}, {{100, 600}, {500, 800}}},
        {"wider than the screen is cut to it", {{-50, 100}, {1870, 300}}, {{0, 100}, {1280, 300}}},
        {"a stored size of a larger screen", {{10, 10}, {1930, 1090}}, {{0, 20}, {1280, 800}}},
    };
    for (const auto& c : cases) {
        const ScreenRect got = kavelon_ui::fitted_inside(c.window, screen);
        EXPECT_EQ(got.min.x, c.fitted.min.x) << c.name;
        EXPECT_EQ(got.min.y, c.fitted.min.y) << c.name;
        EXPECT_EQ(got.max.x, c.fitted.max.x) << c.name;
        EXPECT_EQ(got.max.y, c.fitted.max.y) << c.name;
    }
}

TEST(FadedColour, MultipliesEveryChannelRoundedToBytes) {
    const ImVec4 c = kavelon_ui::faded_colour(ImVec4(1.0f, 0.5f, 0.0f, 1.0f), 0.92f);
    EXPECT_FLOAT_EQ(c.x, 235.0f / 255.0f);  // 234.6 rounds up
    EXPECT_FLOAT_EQ(c.y, 117.0f / 255.0f);  // 117.3 rounds down
    EXPECT_FLOAT_EQ(c.z, 0.0f);
    EXPECT_FLOAT_EQ(c.w, 235.0f / 255.0f);
    EXPECT_FLOAT_EQ(kavelon_ui::faded_colour(ImVec4(1, 1, 1, 1), 2.0f).x, 1.0f);  // clamped
}

// One window at a fixed place; the opacity is read before it is drawn, as
// the window host does.
class Fading : public ::testing::Test {
protected:
    float frame(double t) {
        ui.set_time(t);
        float opacity = 0.0f;
        ui.frame([&] {
            // A window's id is the hash of its name, so the opacity can be asked for before Begin,
            // even in the first frame, when the window does not exist yet. The answer rests on
            // what earlier frames left.
            opacity = kavelon_ui::inactive_window_opacity(ImHashStr("fade_probe"));
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::SetNextWindowSize(ImVec2(200, 150));
            ImGui::Begin("fade_probe", nullptr, ImGuiWindowFlags_NoFocusOnAppearing);
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(600, 100));
            ImGui::SetNextWindowSize(ImVec2(100, 100));
            ImGui::Begin("other");
            ImGui::End();
        });
        return opacity;
    }

    kavelon_ui::HeadlessUi ui;
};

TEST_F(Fading, FadesToTheFloorAwayFromThePointerAndBackUnderIt) {
    // The point lies outside both windows, which end at (300, 250) and (700, 200).
    ui.set_mouse(ImVec2(900, 700), false);
    frame(0.0);
    // Focus alone keeps a window opaque, so it has to be elsewhere for the fade to start. The
    // frame before is needed, as the window can be found only once it has been drawn.
    ImGui::FocusWindow(ImGui::FindWindowByName("other"));
    float last = 1.0f;
    // Steps of 20 ms up to 1.2 s: the opacity may never rise on the way and must have reached the
    // floor at the end.
    for (int i = 1; i <= 60; ++i) {
        const float now = frame(i * 0.02);
        EXPECT_LE(now, last);
        EXPECT_GE(now, kavelon_ui::FADE_FLOOR);
        last = now;
    }
    EXPECT_FLOAT_EQ(last, kavelon_ui::FADE_FLOOR);

    ui.set_mouse(ImVec2(300, 250), false);  // on the border corner
    // The first frame with the pointer on the window starts the way back: at 1.5 it is 0.29 s old,
    // at 1.82 it is 0.61 s old.
    frame(1.21);
    EXPECT_GT(frame(1.5), kavelon_ui::FADE_FLOOR);
    EXPECT_FLOAT_EQ(frame(1.82), 1.0f);  // 0.6 s after the pointer came
}

TEST_F(Fading, KeyboardFocusKeepsFullOpacity) {
    ui.set_mouse(ImVec2(900, 700), false);
    frame(0.0);
    ImGui::FocusWindow(ImGui::FindWindowByName("fade_probe"));
    // The pointer stays away the whole time, so only the focus can hold the opacity at 1.
    for (int i = 1; i <= 60; ++i) EXPECT_FLOAT_EQ(frame(i * 0.02), 1.0f);
}

}  // namespace
