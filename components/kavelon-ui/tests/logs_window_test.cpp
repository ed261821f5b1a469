/*
 * Drives the logs window with simulated clicks and checks what reaches the clipboard, the global
 * log buffer, the status message and the open flag. Buttons are clicked at positions worked out
 * from ImGui's layout, so the window must have been drawn before a position is asked for. The log
 * buffer and the language outlive a test, and the fixture resets both.
 */
#include "kavelon_ui/headless.hpp"
#include "kavelon_ui/logs_window.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "kavelon_i18n/i18n.hpp"

namespace {

namespace log_buffer = kavelon_ui::log_buffer;
using log_buffer::Level;

class LogsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current_lang(i18n::Lang::En);
        log_buffer::clear();
        state.open = true;
    }
    void TearDown() override {
        log_buffer::clear();
        i18n::set_current_lang(i18n::Lang::Ru);
    }
    void frame() {
        // Time moves on by 50 ms per frame, and it has to be set before the frame that uses it.
        t += 0.05;
        ui.set_time(t);
        ui.frame([&] { kavelon_ui::render_logs_window(ui, state, status); });
    }
    // ImGui hashes a name from "###" on, so the window is found whatever title stands before it.
    ImGuiWindow* window() { return ImGui::FindWindowByName("###kavelon_logs_window"); }
    // The buttons of the second row: "Copy all", then "Clear".
    ImVec2 second_row_button(int index) {
        ImGuiWindow* w = window();
        const ImGuiStyle& style = ImGui::GetStyle();
        // The second row starts one frame height and one item spacing below the first; the point
        // returned is halfway down the row.
        const float row_y = w->DC.CursorStartPos.y + ImGui::GetFrameHeight() + style.ItemSpacing.y;
        float x = w->DC.CursorStartPos.x + 4.0f;
        if (index == 1) {
            const std::string copy(i18n::tr(i18n::Key{166}));
            // "Clear" begins after the whole of "Copy all": its text, the padding on both sides
            // and the gap between items. The 4 pixels already in x then land inside "Clear".
            x += ImGui::CalcTextSize(copy.c_str()).x + style.FramePadding.x * 2 + style.ItemSpacing.x;
        }
        return ImVec2(x, row_y + ImGui::GetFrameHeight() * 0.5f);
    }
    void click(ImVec2 at) {
        ui.set_mouse(at, false);
        frame();
        ui.set_mouse(at, true);
        frame();
        ui.set_mouse(at, false);
        frame();
        ui.set_mouse(ImVec2(-100, -100), false);
    }

    kavelon_ui::HeadlessUi ui;
    kavelon_ui::LogsWindowState state;
    i18n::Message status;
    double t = 0.0;
};

TEST_F(LogsWindowTest, CopyAllTakesOnlyTheFilteredLines) {
    log_buffer::record(Level::Warn, "disk", "Disk listing failed");
    log_buffer::record(Level::Debug, "disk", "disk page 2");
    log_buffer::record(Level::Info, "net", "other");
    // Upper case on purpose: it must still match both "Disk" and "disk".
    state.search = "DISK";
    frame();
    frame();
    ASSERT_NE(window(), nullptr);
    click(second_row_button(0));
    ASSERT_EQ(ui.copied_texts().size(), 1u);
    const std::string& copied = ui.copied_texts()[0];
    EXPECT_NE(copied.find(" WARN  disk: Disk listing failed\n"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("page 2"), std::string::npos) << "DEBUG is hidden under INFO";
    EXPECT_EQ(copied.find("other"), std::string::npos);
    // Each copied line ends in a line feed, so one of them means one line.
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 1);
    EXPECT_EQ(status, i18n::tr(i18n::Key{902}));
}

TEST_F(LogsWindowTest, ClearEmptiesTheBufferAndSaysSo) {
    // One more than the buffer holds, so there is a drop count for the click to reset.
    for (int i = 0; i < 2001; ++i) log_buffer::record(Level::Info, "t", "x");
    ASSERT_EQ(log_buffer::dropped(), 1u);
    frame();
    frame();
    click(second_row_button(1));
    EXPECT_TRUE(log_buffer::snapshot().empty());
    EXPECT_EQ(log_buffer::dropped(), 0u);
    EXPECT_EQ(status, i18n::tr(i18n::Key{903}));
    EXPECT_TRUE(ui.copied_texts().empty());
}

TEST_F(LogsWindowTest, ClosingTheWindowClearsTheOpenFlag) {
    frame();
    frame();
    ImGuiWindow* w = window();
    ASSERT_NE(w, nullptr);
    // The close button sits at the right end of the title bar.
    const ImRect bar = w->TitleBarRect();
    // Aims at the middle of the close button: one padding and half a font size in from the right
    // end of the bar.
    click(ImVec2(bar.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5f, bar.GetCenter().y));
    EXPECT_FALSE(state.open);
}

}  // namespace
