#include "kavelon_ui/frame_settle.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_ui/headless.hpp"

namespace kavelon_ui {
namespace {

// A popup opened by a click is measured, hidden, in the frame after the
// click; the frame after that shows it. Once shown, nothing more is asked.
TEST(FrameSettle, AnOpeningPopupAsksForTheFramesThatShowIt) {
    HeadlessUi ui;
    bool open_now = false;
    bool drawn = false;
    auto frame = [&] {
        ui.frame([&] {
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
        });
    };
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FALSE(needs_another_frame()) << "a settled frame asks for nothing";
    open_now = true;
    frame();
    int asked = 0;
    while (needs_another_frame() && asked < 5) {
        ++asked;
        frame();
    }
    EXPECT_GE(asked, 1);
    EXPECT_LE(asked, 3);
    EXPECT_TRUE(drawn) << "the popup is on screen once the frames asked for are drawn";
}

}  // namespace
}  // namespace kavelon_ui
