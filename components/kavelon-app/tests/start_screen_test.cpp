#include <gtest/gtest.h>

#include "share_fakes.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

class StartScreen : public app_test::AppFixture {
protected:
    // Where the start screen's button labelled so is; none when it is not drawn.
    std::optional<ImVec2> find(const std::string& label) {
        frame();
        frame();
        ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
        if (body == nullptr) return std::nullopt;
        // The screen's buttons stand in its top left, below the product block
        // and the sign-in panel.
        const ImRect area(ImVec2(body->Pos.x, body->Pos.y + 140.0f), ImVec2(body->Pos.x + 400.0f, body->Pos.y + 560.0f));
        return app_test::locate(ui, draw, area, app_test::item_id(body->ID, label));
    }
    // Clicks the start screen's button labelled so; false when none is drawn.
    bool press(const std::string& label) {
        const auto at = find(label);
        if (!at) return false;
        app_test::click(ui, draw, *at);
        return true;
    }

    const app_test::RunFrame draw = [this] { app->ui(ui); };
};

TEST_F(StartScreen, OpenFolderAndTheDemoTourOpenTheBrowserForTheirPurpose) {
    app->startup.desktop = true;
    ASSERT_TRUE(press(kavelon_ui::drawable("📂  Open folder…")));
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::OpenGallery);
    app->sources.folder_browser.reset();
    ASSERT_TRUE(press("Demo tour"));
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::DemoTourFolder);
}

TEST_F(StartScreen, OutsideTheDesktopProgramNoLocalFolderCanBeChosen) {
    EXPECT_FALSE(press(kavelon_ui::drawable("📂  Open folder…")));
    EXPECT_FALSE(press("Demo tour"));
    EXPECT_FALSE(app->sources.folder_browser);
}

TEST_F(StartScreen, APublicLinkButtonShowsOnlyWithItsBackendAndOpensAnEmptyWindow) {
    EXPECT_FALSE(press("Open a public link…"));
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    app->sources.share.text = "old";
    app->sources.share.error = i18n::Message::verbatim("old error");
    ASSERT_TRUE(press("Open a public link…"));
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_TRUE(app->sources.share.text.empty());
    EXPECT_FALSE(app->sources.share.error);
}

// The link button's hover text is longer than the screen is wide: it wraps
// and stays whole on the screen in both languages.
TEST_F(StartScreen, TheLinkButtonsHoverTextStaysOnTheScreen) {
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        app->chrome.language = lang;
        i18n::set_current_lang(lang);
        const auto at = find(i18n::tr(i18n::keys::open_a_public_link_dots).data());
        ASSERT_TRUE(at);
        ui.set_pointer(*at);
        frame();
        frame();
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tip, nullptr);
        ASSERT_TRUE(tip->Active);
        const float screen = ImGui::GetIO().DisplaySize.x;
        EXPECT_GE(tip->Pos.x, 0.0f);
        EXPECT_LE(tip->Pos.x + tip->Size.x, screen) << "the hover text is " << tip->Size.x << " wide";
        EXPECT_GT(tip->ContentSize.y, 2.0f * ImGui::GetFontSize()) << "the text wraps";
        ui.set_pointer(std::nullopt);
        frame();
    }
}

TEST_F(StartScreen, TheProductBlockDrawsTheProgramsLogo) {
    frame();
    frame();
    ASSERT_TRUE(app->chrome.brand_logo);
    ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
    ASSERT_NE(body, nullptr);
    const auto& commands = body->DrawList->CmdBuffer;
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const ImDrawCmd& c) {
        return c.TextureId == app->chrome.brand_logo->imgui_id() && c.ElemCount > 0;
    }));
}

TEST_F(StartScreen, ARecentFolderOpensFromItsMenuAsTheGallery) {
    app->startup.desktop = true;
    const kavelon_base::TempDir dir;
    const std::filesystem::path trip = dir / "trip";
    std::filesystem::create_directory(trip);
    app->sources.recent_folders = {{trip.string(), 1}};
    ASSERT_TRUE(press("Recent sources"));
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const int row = 0;
    const auto draw = [this] { app->ui(ui); };
    const auto at = app_test::locate(ui, draw, popup->Rect(), app_test::item_id(ImHashData(&row, sizeof row, popup->ID), "trip"));
    ASSERT_TRUE(at);
    app_test::click(ui, draw, *at);
    const kavelon_domain::PhotoSource opened{kavelon_domain::LocalSource{std::filesystem::canonical(trip).string()}};
    EXPECT_EQ(app->gallery.source, opened);
}

TEST_F(StartScreen, GoesOnceAGalleryIsInstalled) {
    app->startup.desktop = true;
    app->gallery.gallery = kavelon_gallery::Gallery{};
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    EXPECT_FALSE(press(kavelon_ui::drawable("📂  Open folder…")));
}

}  // namespace
