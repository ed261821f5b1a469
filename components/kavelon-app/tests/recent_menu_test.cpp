/*
 * Drives the menu of recent folders and links as a user would: the tests fill the app's lists,
 * open the popup from the toolbar, click a row and check which source opened and what was stored
 * or reported. Whether a folder can be reached is found out on another thread, so tests that
 * depend on it wait for the check and then draw again. The last test exercises that check alone,
 * with the clock passed in as a number.
 */
#include <fstream>

#include "share_fakes.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "ui_probe.hpp"

namespace {

namespace fs = std::filesystem;

class RecentMenu : public app_test::UiProbe {
protected:
    // The menu is drawn only when the desktop flag is set, so each test starts with it on.
    void SetUp() override {
        UiProbe::SetUp();
        app->startup.desktop = true;
    }
    // The keys in failing are those whose writes the fake settings refuse.
    void attach_settings(std::set<std::string> failing = {}) {
        app->backends.settings.attach(
            std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}, std::move(failing)));
    }
    // A failed ASSERT in a void helper returns from the helper only; the test that called it goes
    // on.
    void open_menu() {
        frame();
        frame();
        ASSERT_TRUE(click(toolbar(), "Recent sources", 8.0f));
        ASSERT_NE(top_popup(), nullptr);
    }
    // Frames until the background check of the folders is done.
    void await_check() {
        // Bounded at 2000 waits of 5 ms, about 10 seconds, so a check that never ends fails the
        // test instead of hanging it. The frame afterwards lets the menu show the answer.
        for (int i = 0; i < 2000 && app->sources.recent_availability.checking(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(app->sources.recent_availability.checking());
        frame();
    }
    // A row's button: its label under the row's number.
    bool click_row(int row, const std::string& label) {
        ImGuiWindow* popup = top_popup();
        if (popup == nullptr) return false;
        // Rebuilds the id as ImGui does for a pushed integer followed by a label. The row must
        // therefore stay an int, and the label must match the drawn one byte for byte, pictograph
        // included.
        const ImGuiID id = ImHashStr(label.c_str(), 0, ImHashData(&row, sizeof row, popup->ID));
        const auto at = find_id(popup, id, 6.0f, 4.0f);
        if (!at) return false;
        click_at(*at);
        return true;
    }

    kavelon_base::TempDir dir;
};

TEST_F(RecentMenu, NothingRecentNoMenu) {
    frame();
    EXPECT_FALSE(has(drawn(), "Recent sources"));
    // The list is filled only after the flag is cleared, so the flag alone keeps the menu away
    // here.
    app->startup.desktop = false;  // and outside the desktop program never
    app->sources.recent_folders = {{"/photos", 1}};
    EXPECT_FALSE(has(drawn(), "Recent sources"));
}

TEST_F(RecentMenu, LinksAloneStartWithTheirLabelAndOpenWithTheirScheme) {
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    app->sources.recent_shares = {{"https://disk.yandex.ru/d/AbC123", 5}};
    open_menu();
    const std::string shown = drawn();
    EXPECT_TRUE(has(shown, "Public links"));
    EXPECT_TRUE(has(shown, "disk.yandex.ru/d/AbC123"));
    EXPECT_FALSE(has(shown, "https://disk.yandex.ru/d/AbC123")) << "labelled without the scheme";
    // The label goes through drawable() because the button's id is hashed from the text in that
    // form.
    ASSERT_TRUE(click_row(0, kavelon_ui::drawable("\U0001f517 disk.yandex.ru/d/AbC123")));
    // A link opens over several steps, unlike a folder, whose source is in place right after the
    // click.
    settle_opening();
    ASSERT_TRUE(app->gallery.source);
    const auto* opened = std::get_if<kavelon_domain::ShareLinkSource>(&*app->gallery.source);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->link.link, "https://disk.yandex.ru/d/AbC123");
    EXPECT_EQ(top_popup(), nullptr) << "choosing closes the menu";
    // The remote source is set through a free function and not on the app, so it is cleared here
    // before the next test.
    kavelon_preview::media_source::switch_remote_source(nullptr);
}

TEST_F(RecentMenu, LinkThatNoLongerParsesOpensNothing) {
    app->sources.recent_shares = {{"https://example.org/not-a-disk-link", 5}};
    open_menu();
    ASSERT_TRUE(click_row(0, kavelon_ui::drawable("\U0001f517 example.org/not-a-disk-link")));
    // Checks for a pending opening too, since a link that had started to open would not show up as
    // a source yet.
    EXPECT_FALSE(app->sources.opening || app->gallery.source);
}

TEST_F(RecentMenu, UnavailableFolderIsMarkedAndOpensNothing) {
    const fs::path there = dir / "trip";
    fs::create_directory(there);
    const std::string gone = (dir / "unplugged").string();
    // Rows follow the list, so the missing folder is row 0 and the existing one row 1.
    app->sources.recent_folders = {{gone, 2}, {there.string(), 1}};
    open_menu();
    // The mark depends on the background answer, so the text is read only after the check has
    // ended.
    await_check();
    const std::string shown = drawn();
    EXPECT_TRUE(has(shown, "? unplugged")) << "marked";
    EXPECT_TRUE(has(shown, "trip"));

    ASSERT_TRUE(click_row(1, "trip"));
    ASSERT_TRUE(app->gallery.source);
    // The app keeps the resolved path, which differs from the given one when the temporary
    // directory lies behind a symbolic link.
    const std::string opened = fs::canonical(there).string();
    EXPECT_EQ(std::get<kavelon_domain::LocalSource>(*app->gallery.source).root, opened);

    open_menu();
    // The unavailable row is still clickable: it reports the folder in the status and a toast, and
    // leaves the open source as it was.
    ASSERT_TRUE(click_row(0, "\u26a0 unplugged"));
    EXPECT_EQ(std::get<kavelon_domain::LocalSource>(*app->gallery.source).root, opened) << "nothing else opened";
    EXPECT_EQ(app->chrome.status, "Folder is unavailable: " + gone);
    ASSERT_FALSE(app->chrome.toasts.entries().empty());
    EXPECT_EQ(app->chrome.toasts.entries().back().text, app->chrome.status);
    EXPECT_NE(top_popup(), nullptr) << "the menu stays open";
}

TEST_F(RecentMenu, RemovingTheLastFolderKeepsTheMenuForTheLinks) {
    attach_settings();
    frame();  // the first frame's read of the (empty) settings
    // Filled after the first frame, so its read of the settings cannot touch these lists.
    app->sources.recent_folders = {{"/photos/a", 2}};
    app->sources.recent_shares = {{"https://disk.yandex.ru/d/AbC123", 5}};
    open_menu();
    ASSERT_TRUE(click_row(0, "\u2716"));
    EXPECT_TRUE(app->sources.recent_folders.empty());
    // The entry may stand anywhere in the journal, so other writes do not matter.
    const auto all = journal->entries();
    EXPECT_NE(std::find(all.begin(), all.end(), "settings.set recent_folders"), all.end());
    close_menus();
    EXPECT_TRUE(has(drawn(), "Recent sources"));
}

TEST_F(RecentMenu, FailedStoreOfAShortenedListNamesTheError) {
    attach_settings({"recent_folders", "recent_share_links"});
    frame();
    // Cleared so that a message found later can only come from the steps below.
    app->chrome.status.clear();
    app->sources.recent_folders = {{"/photos/a", 2}};
    app->sources.recent_shares = {{"https://disk.yandex.ru/d/AbC123", 5}};
    open_menu();
    ASSERT_TRUE(click_row(0, "\u2716"));
    EXPECT_TRUE(app->sources.recent_folders.empty()) << "shortened in memory anyway";
    EXPECT_EQ(app->chrome.status, "Failed to save the folder: recent_folders broken");
    // The link may be row 0 or row 1 once the folder is gone. The second click is tried only if
    // the first finds no button.
    ASSERT_TRUE(click_row(0, "\u2716") || click_row(1, "\u2716"));
    EXPECT_TRUE(app->sources.recent_shares.empty());
    EXPECT_EQ(app->chrome.status, "Failed to save the settings: recent_share_links broken");
}

// The answers come from another thread; the menu shows the last one and
// asks again only after a while.
TEST(FolderAvailability, LastKnownAnswerUntilTheNextCheck) {
    kavelon_base::TempDir dir;
    const std::string folder = (dir / "card").string();
    kavelon_app::FolderAvailability availability;
    // Waits for the thread to finish, then polls to take over its answer.
    auto settle = [&] {
        for (int i = 0; i < 2000 && availability.checking(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        availability.poll();
    };
    // No answer yet is nullopt, which is distinct from false for a folder found missing.
    EXPECT_EQ(availability.known(folder), std::nullopt);
    availability.refresh({folder}, 10.0, nullptr);
    settle();
    EXPECT_EQ(availability.known(folder), false);

    fs::create_directory(folder);
    // The folder exists by now, but 1.0 after the last check the old answer stands; at 12.5, which
    // is 2.5 after it, a new check runs and finds the folder.
    availability.refresh({folder}, 11.0, nullptr);  // too soon: no new check
    settle();
    EXPECT_EQ(availability.known(folder), false);
    availability.refresh({folder}, 12.5, nullptr);
    settle();
    EXPECT_EQ(availability.known(folder), true);

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // check starts.
    std::ofstream(dir / "file") << "x";
    availability.refresh({(dir / "file").string()}, 20.0, nullptr);
    settle();
    EXPECT_EQ(availability.known((dir / "file").string()), false) << "a file is no folder";
}

}  // namespace
