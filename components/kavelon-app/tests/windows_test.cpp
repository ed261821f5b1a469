/*
 * Drives the app one frame at a time and checks its windows through ImGui's internal window
 * records. The tests set open flags on the app directly and draw a frame, so that a window has a
 * record to look up by id. Recording backends write their calls to a journal, which shows what a
 * window asked for and when.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "support.hpp"
#include "windows/library_windows.hpp"

namespace {

// Wrapping breaks lines anywhere; compare without white space.
std::string squeezed(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
    return text;
}

// ImGui hashes an id from "###" onwards, so the lookup does not depend on the translated title.
// The result is null until the window has been drawn once.
ImGuiWindow* window(const char* id) { return ImGui::FindWindowByID(ImHashStr((std::string("###") + id).c_str())); }

class Windows : public app_test::AppFixture {};

TEST_F(Windows, GoldenHelpShowsItsSixParagraphsUnderItsTitle) {
    app->windows.golden_help = true;
    frame();
    std::string drawn;
    ui.frame([&] {
        ImGui::Begin("help_probe");
        ImGui::LogToBuffer();
        kavelon_app::golden_help_body();
        // Copied before LogFinish, which empties the buffer.
        drawn = squeezed(GImGui->LogBuffer.c_str());
        ImGui::LogFinish();
        ImGui::End();
    });
    ImGuiWindow* w = window("kavelon_golden_help_window");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->Name, "How “Golden ratio” works###kavelon_golden_help_window");
    std::size_t at = 0;
    for (std::uint16_t key = 861; key <= 866; ++key) {
        const std::string paragraph = squeezed(std::string(i18n::tr(i18n::Key{key})));
        const auto found = drawn.find(paragraph, at);
        ASSERT_NE(found, std::string::npos) << key;
        // The next search starts past this match, so the paragraphs must also appear in key order.
        at = found + 1;
    }
    EXPECT_NE(drawn.find(squeezed("The “Golden ratio” button scans the whole folder")), std::string::npos);
}

TEST_F(Windows, ReopenCentredOnTheRememberedPlaceOrOnTheScreen) {
    app->windows.golden_help = true;
    frame();
    frame();
    ImGuiWindow* w = window("kavelon_golden_help_window");
    ASSERT_NE(w, nullptr);
    // Half of the 1280 by 800 screen; only x is compared.
    const ImVec2 centre(640.0f, 400.0f);
    EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, centre.x, 1.0f);

    ImGui::SetWindowPos(w, ImVec2(20.0f, 30.0f));  // the user moved it
    frame();
    EXPECT_EQ(w->Pos.x, 20.0f);
    app->windows.golden_help = false;
    frame();
    app->windows.golden_help = true;
    frame();
    frame();
    EXPECT_NEAR(w->Pos.x, 20.0f, 1.0f);
    EXPECT_NEAR(w->Pos.y, 30.0f, 1.0f);

    // Left at the right edge of a screen that then shrank: it comes back
    // centred on the smaller one. (It cannot be dragged off the screen.)
    ImGui::SetWindowPos(w, ImVec2(1000.0f, 30.0f));
    frame();
    // Holds only for a window wider than 280: placed at x = 1000 it would cross the edge at 1280,
    // so it is pushed back until its right side touches it.
    EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1280.0f) << "kept on the screen";
    app->windows.golden_help = false;
    frame();
    ImGui::GetIO().DisplaySize = ImVec2(1000.0f, 800.0f);
    app->windows.golden_help = true;
    frame();
    frame();
    EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, 500.0f, 1.0f);
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 800.0f);
}

TEST_F(Windows, DatabaseWindowReachesItsBackendOnlyWhileOpen) {
    app->backends.database = std::make_unique<app_test::RecordingDatabase>(journal);
    frame();
    EXPECT_TRUE(journal->entries().empty());
    app->windows.database = true;
    frame();
    EXPECT_EQ(journal->entries(), std::vector<std::string>{"database.path"});
}

// The flags are set in another order than the windows close in, and no frame is drawn, so neither
// opening order nor focus can decide the result.
TEST_F(Windows, CloseTopmostClosesOneWindowAtATimeInTheFixedOrder) {
    app->exports.delivery.open = true;
    app->exports.delivery.running = true;
    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    app->windows.golden_help = true;
    app->windows.logs.open = true;
    app->windows.database = true;
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->windows.database);
    EXPECT_TRUE(app->windows.logs.open);
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->windows.logs.open);
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->exports.delivery.open);
    // Closing a running delivery also stops it; the single entry shows that the two earlier
    // closings called nothing on it.
    EXPECT_EQ(journal->entries(), std::vector<std::string>{"delivery.stop"});
    EXPECT_TRUE(app->windows.golden_help);
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->close_topmost_window());
}

}  // namespace
