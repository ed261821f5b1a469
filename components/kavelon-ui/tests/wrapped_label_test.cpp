/*
 * Checks how text is broken into lines and how the label built on that breaking sits in a window.
 * `lines` runs `wrap_lines` within a headless frame, since measuring text needs a current font,
 * and turns each returned byte range into a string. The table and cutting tests compare those
 * strings, while the last test draws a real label and examines its rectangle.
 */
#include "kavelon_ui/wrapped_label.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavelon_ui/headless.hpp"

namespace {

// The lines of `text` at a width of `chars` characters of the built-in font,
// whose glyphs are all equally wide.
std::vector<std::string> lines(std::string_view text, float chars) {
    kavelon_ui::HeadlessUi ui;
    std::vector<std::string> out;
    ui.frame([&] {
        // Scaling by one glyph's width lets cases count characters: "жжж жжж" at 5 splits after
        // three characters, though those take six bytes.
        const float width = chars * ImGui::CalcTextSize("x").x;
        for (const auto& r : kavelon_ui::wrap_lines(text, *ImGui::GetFont(), ImGui::GetFontSize(), width)) {
            out.emplace_back(text.substr(r.begin, r.end - r.begin));
        }
    });
    return out;
}

using Lines = std::vector<std::string>;

TEST(WrapLines, BreaksOnlyAtBlanksSoAddressesStayWhole) {
    const struct {
        const char* text;
        float chars;
        Lines expected;
    } cases[] = {
        {"open https://disk.yandex.ru/d/AbC now", 30, {"open", "https://disk.yandex.ru/d/AbC", "now"}},
        {"a path /home/user/Фото/2024 here", 26, {"a path", "/home/user/Фото/2024 here"}},
        {"fits on one line", 40, {"fits on one line"}},
        {"one, two. three", 9, {"one, two.", "three"}},
        {"aa   bb", 4, {"aa", "bb"}},
        {"a b\n\nc", 40, {"a b", "", "c"}},
        {"", 10, {""}},
        {"жжж жжж", 5, {"жжж", "жжж"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines(c.text, c.chars), c.expected) << c.text;
}

TEST(WrapLines, AWordWiderThanTheLineIsCutAfterTheLastCharacterThatFits) {
    EXPECT_EQ(lines("abcdefghij", 4), (Lines{"abcd", "efgh", "ij"}));
    EXPECT_EQ(lines("go https://example.org/very/long/path", 10),
              (Lines{"go", "https://ex", "ample.org/", "very/long/", "path"}));
    // Never an empty line for a line too narrow for one character.
    EXPECT_EQ(lines("ab", 0.5f), (Lines{"a", "b"}));
}

TEST(WrappedLabel, StaysInsideAFixedWidthWindowStartingAtTheCursor) {
    kavelon_ui::HeadlessUi ui;
    const std::string text =
        "The service operator issues the token. It is kept only while the window is open.";
    for (int i = 0; i < 3; ++i) {
        ui.frame([&] {
            // A zero height leaves that axis to fit the content; the fixed 200 pixels force the
            // wrapping.
            ImGui::SetNextWindowSize(ImVec2(200.0f, 0.0f));
            ImGui::Begin("label_probe", nullptr, ImGuiWindowFlags_NoResize);
            ImGui::TextUnformatted("*");
            ImGui::SameLine();
            const float start = ImGui::GetCursorScreenPos().x;
            kavelon_ui::wrapped_label(text);
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            EXPECT_EQ(min.x, start);
            EXPECT_LE(max.x, ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x + 0.5f);
            // More than three line heights proves that the text wrapped rather than being clipped
            // on one line.
            EXPECT_GT(max.y - min.y, 3.0f * ImGui::GetTextLineHeight());
            ImGui::End();
        });
    }
}

}  // namespace
