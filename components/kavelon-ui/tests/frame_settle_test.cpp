#include "kavelon_ui/frame_settle.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "kavelon_ui/headless.hpp"

namespace kavelon_ui {
namespace {

ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }

// Nothing the window drew lies below its inner bottom edge.
bool shows_all(const ImGuiWindow& w) { return w.DC.CursorMaxPos.y <= w.InnerRect.Max.y + 0.5f; }

// A popup opened by a click is measured, hidden, in the frame after the
// click; the frame after that shows it.
TEST(FrameSettle, AnOpeningPopupGetsTheFramesThatShowIt) {
    HeadlessUi ui;
    bool open_now = false;
    bool drawn = false;
    const auto draw = [&] {
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (open_now) ImGui::OpenPopup("choices");
        open_now = false;
        drawn = false;
        if (ImGui::BeginPopup("choices")) {
            ImGui::TextUnformatted("Light");
            ImGui::TextUnformatted("Dark");
            drawn = !ImGui::GetCurrentWindow()->Hidden;
            ImGui::EndPopup();
        }
        ImGui::End();
    };
    ui.event_frames(draw);
    EXPECT_EQ(ui.event_frames(draw), 0) << "a window that stands still asks for nothing";
    open_now = true;
    EXPECT_GE(ui.event_frames(draw), 1);
    EXPECT_TRUE(drawn) << "the popup is on screen once the frames asked for are drawn";
}

// The windows the program draws fit their contents: some at a width of
// their own, some in both directions. A line that appears below a field
// (an error) grows them one frame late; the buttons under it must not stay
// cut until the pointer moves.
struct GrowingCase {
    const char* name;
    ImVec2 size;  // given every frame; a 0 axis fits the contents
    ImGuiWindowFlags flags;
};

class GrowingWindow : public ::testing::TestWithParam<GrowingCase> {};

TEST_P(GrowingWindow, ShowsItsLastRowWithoutInputAndThenStandsStill) {
    const GrowingCase& c = GetParam();
    HeadlessUi ui(ImVec2(1920.0f, 1080.0f));
    bool error = false;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(700.0f, 300.0f), ImGuiCond_Always);
        if (c.size.x > 0.0f || c.size.y > 0.0f) ImGui::SetNextWindowSize(c.size, ImGuiCond_Always);
        ImGui::Begin(c.name, nullptr, c.flags | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("Public folder link");
        ImGui::PushTextWrapPos(0.0f);
        if (error)
            ImGui::TextUnformatted("The link is not a public folder or album link of the Disk: check it");
        ImGui::PopTextWrapPos();
        ImGui::Separator();
        ImGui::Button("Open");
        ImGui::SameLine();
        ImGui::Button("Close");
        ImGui::End();
    };
    ui.event_frames(draw);
    ASSERT_TRUE(shows_all(*window(c.name)));
    EXPECT_EQ(ui.event_frames(draw), 0) << "a window that stands still asks for nothing";

    error = true;
    EXPECT_GE(ui.event_frames(draw), 1);
    const ImGuiWindow& w = *window(c.name);
    EXPECT_TRUE(shows_all(w)) << "the buttons' bottom " << w.DC.CursorMaxPos.y << " below the window's "
                              << w.InnerRect.Max.y;
    const ImVec2 size = w.SizeFull;
    EXPECT_EQ(ui.event_frames(draw), 0);
    EXPECT_EQ(window(c.name)->SizeFull.y, size.y) << "it had already come to rest";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GrowingWindow,
    ::testing::Values(GrowingCase{"fixed_width", ImVec2(460.0f, 0.0f), ImGuiWindowFlags_NoResize},
                      GrowingCase{"fits_both", ImVec2(0.0f, 0.0f), ImGuiWindowFlags_AlwaysAutoResize}),
    [](const auto& info) { return std::string(info.param.name); });

// A list that outgrows a window of a fixed size gets its scroll bar from
// the next frame's layout.
TEST(FrameSettle, AListThatOutgrowsItsWindowGetsItsScrollBar) {
    HeadlessUi ui;
    int rows = 3;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f), ImGuiCond_Always);
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoSavedSettings);
        for (int i = 0; i < rows; ++i) ImGui::Text("row %d", i);
        ImGui::End();
    };
    ui.event_frames(draw);
    ui.event_frames(draw);
    ASSERT_FALSE(window("list")->ScrollbarY);
    rows = 40;
    EXPECT_GE(ui.event_frames(draw), 1);
    EXPECT_TRUE(window("list")->ScrollbarY);
}

// A window that changes in every frame by itself gets a few frames after
// each event, not an endless run; the next event gets its own.
TEST(FrameSettle, AWindowThatNeverStandsStillStopsTheRunAfterAFewFrames) {
    HeadlessUi ui;
    int width = 100;
    const auto draw = [&] {
        ImGui::Begin("restless", nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
        ImGui::Dummy(ImVec2(static_cast<float>(width++ % 300), 20.0f));
        ImGui::End();
    };
    EXPECT_EQ(ui.event_frames(draw), MAX_SETTLE_FRAMES);
    EXPECT_EQ(ui.event_frames(draw), MAX_SETTLE_FRAMES);
}

}  // namespace
}  // namespace kavelon_ui
