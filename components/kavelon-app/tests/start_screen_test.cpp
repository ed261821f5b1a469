/*
 * Checks the start screen through its drawn widgets: a test sets up the application's state,
 * presses a button by its label and looks at what the click changed. The press() helper draws the
 * screen, searches the part where the buttons stand and clicks what it finds, so its answer also
 * serves to show that a button is absent. Which buttons appear depends on the desktop flag, the
 * share backend and whether a gallery is installed, and those are set before pressing.
 */
#include <gtest/gtest.h>

#include "share_fakes.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

class StartScreen : public app_test::AppFixture {
protected:
    // Clicks the start screen's button labelled so; false when none is drawn.
    bool press(const std::string& label) {
        // Two frames come first, so that the body window exists and has its place before its
        // position and id are read.
        frame();
        frame();
        ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
        // False covers a body window that was not created as well as a button that was not found.
        if (body == nullptr) return false;
        const auto draw = [this] { app->ui(ui); };
        // The screen's buttons stand in its top left, below the product block
        // and the sign-in panel.
        const ImRect area(ImVec2(body->Pos.x, body->Pos.y + 140.0f), ImVec2(body->Pos.x + 400.0f, body->Pos.y + 560.0f));
        // The item id is built from the window's id and the label, so the label must match the
        // drawn one exactly, pictograph included.
        const auto at = app_test::locate(ui, draw, area, app_test::item_id(body->ID, label));
        if (!at) return false;
        app_test::click(ui, draw, *at);
        return true;
    }
};

TEST_F(StartScreen, OpenFolderAndTheDemoTourOpenTheBrowserForTheirPurpose) {
    app->startup.desktop = true;
    ASSERT_TRUE(press(kavelon_ui::drawable("📂  Open folder…")));
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::OpenGallery);
    // Without this reset the next check would be met by the browser the first button opened.
    app->sources.folder_browser.reset();
    ASSERT_TRUE(press("Demo tour"));
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::DemoTourFolder);
}

TEST_F(StartScreen, OutsideTheDesktopProgramNoLocalFolderCanBeChosen) {
    // The desktop flag keeps its default here; the test above sets it and finds both buttons.
    EXPECT_FALSE(press(kavelon_ui::drawable("📂  Open folder…")));
    EXPECT_FALSE(press("Demo tour"));
    EXPECT_FALSE(app->sources.folder_browser);
}

TEST_F(StartScreen, APublicLinkButtonShowsOnlyWithItsBackendAndOpensAnEmptyWindow) {
    EXPECT_FALSE(press("Open a public link…"));
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    // Leftovers of an earlier use, which opening the window must clear.
    app->sources.share.text = "old";
    app->sources.share.error = i18n::Message::verbatim("old error");
    ASSERT_TRUE(press("Open a public link…"));
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_TRUE(app->sources.share.text.empty());
    EXPECT_FALSE(app->sources.share.error);
}

TEST_F(StartScreen, TheProductBlockDrawsTheProgramsLogo) {
    frame();
    frame();
    ASSERT_TRUE(app->chrome.brand_logo);
    ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
    ASSERT_NE(body, nullptr);
    const auto& commands = body->DrawList->CmdBuffer;
    // Looks for a draw command that uses the logo's texture and has elements, since a command
    // without any puts nothing on the screen.
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const ImDrawCmd& c) {
        return c.TextureId == app->chrome.brand_logo->imgui_id() && c.ElemCount > 0;
    }));
}

TEST_F(StartScreen, ARecentFolderOpensFromItsMenuAsTheGallery) {
    app->startup.desktop = true;
    const kavelon_base::TempDir dir;
    const std::filesystem::path trip = dir / "trip";
    // The folder has to exist on disk, because opening it and the canonical path below both
    // resolve it.
    std::filesystem::create_directory(trip);
    app->sources.recent_folders = {{trip.string(), 1}};
    ASSERT_TRUE(press("Recent sources"));
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    // The press opened the menu as a popup, and the newest one is last on the stack.
    ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const int row = 0;
    const auto draw = [this] { app->ui(ui); };
    // Rebuilds the toolkit's id for the menu entry: the popup's id, then the row number 0 pushed
    // as an int, then the label, which is the folder's last name.
    const auto at = app_test::locate(ui, draw, popup->Rect(), app_test::item_id(ImHashData(&row, sizeof row, popup->ID), "trip"));
    ASSERT_TRUE(at);
    app_test::click(ui, draw, *at);
    // The temporary directory may be reached through a symbolic link, so the expected source uses
    // the resolved path.
    const kavelon_domain::PhotoSource opened{kavelon_domain::LocalSource{std::filesystem::canonical(trip).string()}};
    EXPECT_EQ(app->gallery.source, opened);
}

TEST_F(StartScreen, GoesOnceAGalleryIsInstalled) {
    // Set so that the missing button is due to the gallery and not to the desktop flag.
    app->startup.desktop = true;
    app->gallery.gallery = kavelon_gallery::Gallery{};
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    EXPECT_FALSE(press(kavelon_ui::drawable("📂  Open folder…")));
}

}  // namespace
