/*
 * Checks how scripted input travels through a headless frame to the key bindings, the input record
 * and ImGui, and how scroll movement is spread over time. Events and state are queued before a
 * frame and read inside it; the following frame shows which of them were dropped and which
 * persist. The smoothing tests need no UI, since they pass the time in by hand.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_settings/key_bindings.hpp"
#include "kavelon_ui/headless.hpp"
#include "kavelon_ui/scroll_smoother.hpp"

namespace kavelon_ui {
namespace {

using kavelon_settings::Action;
using kavelon_settings::KeyBindings;

constexpr Modifiers CTRL{true, false, false, true};

// A frame of the scripted record drives bindings, then the events are gone
// while the held state stays for the next frame.
TEST(ScriptedInput, DrivesBindingsForOneFrame) {
    HeadlessUi ui;
    const KeyBindings bindings;
    ui.hold(CTRL);
    ui.press(Key::Z);
    ui.press(Key::Z, true);
    bool undo = false, redo = false;
    ui.frame([&] {
        undo = bindings.pressed(Action::CompareUndo, ui.input().keys());
        redo = bindings.pressed(Action::CompareRedo, ui.input().keys());
        EXPECT_EQ(ui.input().key_presses.size(), 2u);
        EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    });
    EXPECT_TRUE(undo);
    EXPECT_FALSE(redo);
    ui.frame([&] { undo = bindings.pressed(Action::CompareUndo, ui.input().keys()); });
    EXPECT_FALSE(undo) << "a press belongs to one frame only";
    EXPECT_EQ(ui.input().held, CTRL);
}

TEST(ScriptedInput, TextFieldFlagComesFromTheScriptOrTheToolkit) {
    HeadlessUi ui;
    // A scripted flag lasts for one frame, so the second frame must read false.
    ui.mutable_input().text_field_active = true;
    bool seen = false;
    ui.frame([&] { seen = ui.input().text_field_active; });
    EXPECT_TRUE(seen);
    ui.frame([&] { seen = ui.input().text_field_active; });
    EXPECT_FALSE(seen);

    // A focused text field of the toolkit sets it from the next frame on.
    char text[16] = "";
    // Focus asked for in the first pass takes effect in a later frame, and the flag is read before
    // the field is drawn, so only the value from the last pass is checked.
    for (int i = 0; i < 3; ++i) {
        ui.frame([&] {
            seen = ui.input().text_field_active;
            ImGui::Begin("w");
            if (i == 0) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("field", text, sizeof text);
            ImGui::End();
        });
    }
    EXPECT_TRUE(seen);
}

TEST(ScriptedInput, PointerButtonsAndWheelReachTheToolkit) {
    HeadlessUi ui;
    ui.set_mouse(ImVec2(40, 30), true);
    ui.scroll({0.0f, 100.0f});
    ui.paste("https://disk.example/d/x");
    ui.frame([&] {
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_EQ(io.MousePos.x, 40.0f);
        EXPECT_TRUE(io.MouseDown[0]);
        // ImGui counts the wheel in lines while the record keeps points, hence the division.
        EXPECT_FLOAT_EQ(io.MouseWheel, 100.0f / POINTS_PER_LINE);
        EXPECT_EQ(ui.input().smooth_scroll, (Point{0.0f, 100.0f}));
        EXPECT_TRUE(ui.input().scrolling);
        EXPECT_EQ(ui.input().pastes, std::vector<std::string>{"https://disk.example/d/x"});
        EXPECT_TRUE(ui.input().button_down(PointerButton::Primary));
    });
    ui.set_pointer(std::nullopt);
    ui.frame([&] {
        EXPECT_FALSE(ImGui::IsMousePosValid());
        EXPECT_EQ(ui.input().smooth_scroll, Point{});
        EXPECT_TRUE(ui.input().pastes.empty());
    });
}

TEST(ScrollSmoothing, SharesAddUpAndEaseOff) {
    ScrollSmoother s;
    s.add({10.0f, 50.0f}, 1.0);
    double now = 1.0;
    Point total;
    std::vector<float> shares;
    // The limit of 60 frames, one second of scripted time, makes a smoother that never finishes
    // fail the check below instead of looping forever.
    for (int frame = 0; frame < 60 && s.pending(); ++frame) {
        now += 1.0 / 60.0;
        EXPECT_TRUE(s.in_progress(now));
        const Point p = s.take(now);
        total.x += p.x;
        total.y += p.y;
        shares.push_back(p.y);
    }
    EXPECT_FALSE(s.pending());
    EXPECT_NEAR(total.x, 10.0f, 1e-4);
    EXPECT_NEAR(total.y, 50.0f, 1e-4);
    // Fatal, because shares[2] is read below.
    ASSERT_GT(shares.size(), 3u) << "a notch is spread over several frames";
    EXPECT_LT(shares.front(), 50.0f);
    EXPECT_GT(shares.front(), shares[2]);
    EXPECT_LT(now - 1.0, 0.25) << "and is through quickly";
}

TEST(ScrollSmoothing, InProgressUntilIdleAfterTheLastEvent) {
    ScrollSmoother s;
    EXPECT_FALSE(s.in_progress(0.0));
    s.add({0.0f, 0.3f}, 2.0);
    EXPECT_EQ(s.take(2.0).y, 0.3f);  // small remainders go at once
    EXPECT_TRUE(s.in_progress(2.1));
    // The event came at 2.0 and 0.05 s remain at 2.1, so the idle time is 0.15 s, counted from the
    // event and not from the last take().
    EXPECT_NEAR(s.seconds_until_idle(2.1), 0.05, 1e-9);
    EXPECT_FALSE(s.in_progress(2.0 + SCROLL_IDLE_SECONDS + 1e-6));
    EXPECT_EQ(s.seconds_until_idle(3.0), 0.0);
    s.add({0.0f, -40.0f}, 3.0);
    EXPECT_TRUE(s.in_progress(10.0)) << "while movement is pending";
    // Zero here does not mean idle: the movement from 3.0 has not been taken yet, so in_progress()
    // stays true however late it is.
    EXPECT_EQ(s.seconds_until_idle(10.0), 0.0);
    const float first = s.take(3.01).y;
    EXPECT_LT(first, 0.0f);
    EXPECT_GT(first, -40.0f);
}

}  // namespace
}  // namespace kavelon_ui
