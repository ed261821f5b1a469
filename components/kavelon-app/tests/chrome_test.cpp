/*
 * Checks two small pieces of the window chrome: the text that reports loading progress, in both
 * languages, and the indent of a status row in the folder tree, measured in a headless UI frame.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "kavelon_app/chrome/load_progress.hpp"
#include "kavelon_app/chrome/tree_status_row.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_app::LoadProgress;

struct ProgressCase {
    LoadProgress progress;
    const char* english;
    const char* russian;
};

// A non-zero third number selects the processing text, even with nothing found yet: {0, 0, 5}
// reads "Processing 0 of 5". Thousands are grouped with a comma in English and a no-break space in
// Russian.
TEST(LoadProgressLabel, BuildingWinsOverScanningWhichWinsOverTheStart) {
    const ProgressCase cases[] = {
        {{0, 0, 0}, "Scanning the folder…", "Сканирование каталога…"},
        {{300, 0, 0}, "Files found: 300", "Найдено файлов: 300"},
        {{300, 12, 300}, "Processing 12 of 300", "Обработка 12 из 300"},
        {{0, 0, 5}, "Processing 0 of 5", "Обработка 0 из 5"},
        {{12'345, 0, 0}, "Files found: 12,345", "Найдено файлов: 12\u00a0345"},
    };
    for (const auto& c : cases) {
        i18n::set_current_lang(i18n::Lang::En);
        EXPECT_EQ(c.progress.label(), c.english);
        i18n::set_current_lang(i18n::Lang::Ru);
        EXPECT_EQ(c.progress.label(), c.russian);
    }
}

TEST(TreeStatusRow, TextStartsAtTheIndentOfItsDepth) {
    kavelon_ui::HeadlessUi ui;
    for (const std::uint32_t depth : {0u, 2u}) {
        float text_x = 0.0f;
        float start_x = 0.0f;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("tree_probe");
            start_x = ImGui::GetCursorScreenPos().x;
            kavelon_app::tree_status_row(depth, "Loading…");
            // The row is the indent followed by the text.
            text_x = ImGui::GetItemRectMax().x - ImGui::CalcTextSize("Loading…").x;
            ImGui::End();
        });
        // The indent is 18 plus 14 for each level: depth 2 gives 18 + 28 = 46.
        EXPECT_FLOAT_EQ(text_x - start_x, depth == 0 ? 18.0f : 46.0f) << depth;
    }
}

}  // namespace
