#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "kavelon_app/chrome/directory_tree.hpp"
#include "kavelon_app/chrome/load_progress.hpp"
#include "kavelon_app/chrome/tree_status_row.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_app::LoadProgress;

struct ProgressCase {
    LoadProgress progress;
    const char* english;
    const char* russian;
};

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
        EXPECT_FLOAT_EQ(text_x - start_x, depth == 0 ? 18.0f : 46.0f) << depth;
    }
}

struct WithinCase {
    const char* path;
    const char* root;
    bool within;
};

TEST(LiesWithin, ComparesWholePathComponents) {
    const WithinCase cases[] = {
        {"/a/b", "/a/b", true},       {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
        {"/a", "/a/b", false},        {"/a/b/c", "/a/b/", true}, {"/x/b", "/a/b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kavelon_app::lies_within(c.path, c.root), c.within) << c.path;
}

TEST(DirectoryTree, RestoresOnlyExistingFoldersWithinItsRoot) {
    kavelon_base::TempDir dir;
    std::filesystem::create_directories(dir / "root/sub");
    std::filesystem::create_directories(dir / "rootless");
    kavelon_app::DirectoryTreeState tree(dir / "root");
    EXPECT_TRUE(tree.restore_current(dir / "root/sub"));
    EXPECT_EQ(tree.current, dir / "root/sub");
    EXPECT_FALSE(tree.restore_current(dir / "rootless"));
    EXPECT_EQ(tree.current, dir / "root");
    EXPECT_FALSE(tree.restore_current(dir / "root/gone"));
    EXPECT_EQ(tree.current, dir / "root");
}

}  // namespace
