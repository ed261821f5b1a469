/*
 * Clicks through the menu bar of a headless program and checks which items are drawn, what a click
 * changes in the app, and which settings and backend calls follow. Items are found by their
 * English labels, so a changed wording breaks the tests as surely as a changed behaviour. The
 * fakes write to a shared journal, from which the fixture picks out the settings written since it
 * last looked. Tests with a table of cases build a new app for each one but keep the same UI, so
 * they close the menus or count from a remembered value between cases.
 */
#include "share_fakes.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_app::BrowserPurpose;

class Menus : public app_test::UiProbe {
protected:
    // The first frame draws the bar so that there is something to click. A failed ASSERT leaves
    // this helper only, and the calling test goes on to its own checks.
    void open_file_menu() {
        frame();
        ASSERT_TRUE(click_bar("File"));
    }
    // Call it before the action under test: the journal gets its "settings.set" lines from this
    // fake. Keys listed in failing are refused when written.
    void attach_settings(std::set<std::string> failing = {}) {
        app->backends.settings.attach(
            std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}, std::move(failing)));
    }
    // The settings written since the last call.
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        const auto all = journal->entries();
        for (std::size_t i = seen_; i < all.size(); ++i) {
            // The prefix "settings.set " is 13 characters long, so "settings.set gallery_view"
            // comes out as "gallery_view".
            if (all[i].starts_with("settings.set ")) out.push_back(all[i].substr(13));
        }
        // Moves past entries of every kind, not just settings, so calling writes() and ignoring
        // the result sets a fresh starting point.
        seen_ = all.size();
        return out;
    }

    // How many journal entries have been looked at; it is an index into a list that must only
    // grow.
    std::size_t seen_ = 0;
};

// What the File menu offers follows the program's kind and its backends.
TEST_F(Menus, FileMenuItemsFollowTheProgramAndItsBackends) {
    struct Case {
        bool desktop;
        bool share_backend;
        bool local_source;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Desktop and backend are told apart by the last case: a desktop program without a share
    // source has the demo tour but no public link item. The album item appears in the second case
    // because of the local source, as no album backend is attached in any of them.
    const Case cases[] = {
        {false, false, false, {"Open folder…", "Sign in to Yandex Disk", "Routing folders", "Settings…", "Exit"},
         {"Demo tour", "Open a public link…", "Create an album", "Photo stream", "Disk trash"}},
        {true, true, true, {"Open folder…", "Demo tour", "Open a public link…", "Create an album…", "Database", "Logs"},
         {"Create an album on Yandex Disk…", "Open a folder on Yandex Disk…"}},
        {true, false, false, {"Demo tour", "Send to device", "Export selected as ZIP…"},
         {"Open a public link…", "Create an album…"}},
    };
    for (const Case& c : cases) {
        // A new app per case keeps the backends and the source of one case out of the next.
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        app->startup.desktop = c.desktop;
        if (c.share_backend) app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
        if (c.local_source) app->gallery.source = kavelon_domain::LocalSource{"/photos"};
        open_file_menu();
        const std::string shown = drawn();
        for (const auto& item : c.present) EXPECT_TRUE(has(shown, item)) << item << " with desktop " << c.desktop;
        for (const auto& item : c.absent) EXPECT_FALSE(has(shown, item)) << item << " with desktop " << c.desktop;
        // The open menu belongs to the UI, which outlives the app, so replacing the app would not
        // close it.
        close_menus();
    }
}

// The menu looks at whether an album backend is attached, so this one has nothing to do but exist.
// Were it ever called, it would answer with an error and create nothing.
class NoAlbums final : public kavelon_tags::AlbumBackend {
public:
    std::expected<kavelon_tags::AlbumOutcome, std::string> create_album(const kavelon_domain::AlbumName&,
                                                                        const kavelon_domain::RemotePath&,
                                                                        std::span<const kavelon_tags::AlbumFrame>) override {
        return std::unexpected(std::string("not here"));
    }
};

// The album item follows the source: with the Disk's album backend every
// source has it, named for the Disk only on the Disk.
TEST_F(Menus, AlbumItemIsNamedForTheSource) {
    const auto link = kavelon_domain::ShareLink::parse("https://disk.yandex.ru/d/AbC123");
    ASSERT_TRUE(link);
    struct Case {
        bool album_backend;
        std::optional<kavelon_domain::PhotoSource> source;
        const char* shown;  // none: no album item
    };
    // Without the backend only the local folder among these sources keeps the item; a Disk source
    // or none at all loses it. The third and fourth rows show that the backend alone is enough,
    // even before anything is opened.
    const Case cases[] = {
        {true, kavelon_domain::YandexDiskSource{}, "Create an album on Yandex Disk…"},
        {true, kavelon_domain::LocalSource{"/photos"}, "Create an album…"},
        {true, kavelon_domain::ShareLinkSource{*link}, "Create an album…"},
        {true, std::nullopt, "Create an album…"},
        {false, kavelon_domain::LocalSource{"/photos"}, "Create an album…"},
        {false, kavelon_domain::YandexDiskSource{}, nullptr},
        {false, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        app->startup.desktop = true;
        if (c.album_backend) app->backends.album = std::make_shared<NoAlbums>();
        app->gallery.source = c.source;
        open_file_menu();
        const std::string shown = drawn();
        if (c.shown) {
            EXPECT_TRUE(has(shown, c.shown)) << c.shown;
            // The sign-in item ends in "Yandex Disk" without the ellipsis, so it does not match
            // here, and a match means an item whose label ends with the Disk's name. Only the
            // first case expects one.
            EXPECT_EQ(has(shown, "Yandex Disk…"), std::string_view(c.shown).ends_with("Yandex Disk…")) << c.shown;
        } else {
            EXPECT_FALSE(has(shown, "Create an album")) << c.album_backend;
        }
        close_menus();
    }
}

TEST_F(Menus, OpenFolderAsksForTheBrowserOnlyInTheDesktopProgram) {
    // Choosing succeeds because the item is there to be clicked; that it is disabled shows in the
    // browser not being asked for.
    ASSERT_TRUE(choose("File", "Open folder…"));
    EXPECT_FALSE(app->sources.folder_browser) << "disabled outside the desktop program";
    // A click on a disabled item leaves the menu open, so the same popup can be searched at once.
    // Finding the item puts the pointer over it, which brings up the explanation checked next.
    const auto at = find(top_popup(), "Open folder…", 1000.0f);
    ASSERT_TRUE(at);
    EXPECT_TRUE(has(drawn(), "Folder selection is available in the desktop version"));
    close_menus();

    app->startup.desktop = true;
    ASSERT_TRUE(choose("File", "Open folder…"));
    EXPECT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, BrowserPurpose::OpenGallery);
    // Cleared so that the check after the demo tour sees a browser asked for by that item and not
    // the one left from before.
    app->sources.folder_browser.reset();
    ASSERT_TRUE(choose("File", "Demo tour"));
    EXPECT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, BrowserPurpose::DemoTourFolder);
}

// The reason depends on the program's kind: the desktop one names the variable to set, the other
// says that the build has no sign-in.
TEST_F(Menus, DisabledSignInExplainsHowItIsEnabled) {
    app->startup.desktop = true;
    open_file_menu();
    ASSERT_TRUE(find(top_popup(), "Sign in to Yandex Disk", 1000.0f));
    EXPECT_TRUE(has(drawn(), "Yandex Disk sign-in is enabled with the KAVELON_CLIENT_ID environment variable."));
    close_menus();
    app->startup.desktop = false;
    open_file_menu();
    ASSERT_TRUE(find(top_popup(), "Sign in to Yandex Disk", 1000.0f));
    EXPECT_TRUE(has(drawn(), "Yandex Disk sign-in is unavailable in this build."));
}

TEST_F(Menus, DatabaseTogglesWhileTheOtherItemsOnlyOpen) {
    ASSERT_TRUE(choose("File", "Database"));
    EXPECT_TRUE(app->windows.database);
    ASSERT_TRUE(choose("File", "Database"));
    EXPECT_FALSE(app->windows.database);
    // Two rounds tell opening from toggling: an item that toggled would have its window closed
    // again after the second click.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(choose("File", "Logs"));
        ASSERT_TRUE(choose("File", "Settings…"));
        ASSERT_TRUE(choose("File", "Routing folders"));
    }
    EXPECT_TRUE(app->windows.logs.open);
    EXPECT_TRUE(app->windows.settings);
    EXPECT_TRUE(app->windows.routing);
    ASSERT_TRUE(choose("Help", "How “Golden ratio” works"));
    EXPECT_TRUE(app->windows.golden_help);
}

TEST_F(Menus, PublicLinkItemOpensAnEmptyWindow) {
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    // Text and error left from an earlier attempt, which opening from the menu has to clear.
    app->sources.share.text = "typed before";
    app->sources.share.error = i18n::Message::verbatim("refused before");
    ASSERT_TRUE(choose("File", "Open a public link…"));
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_EQ(app->sources.share.text, "");
    EXPECT_FALSE(app->sources.share.error);
}

// Differs from the exit chord, which also shuts down both archives. They are attached here so that
// such a call would show up in the journal. The plain session is the one running, hence
// delivery.stop and not delivery.stop_internet.
TEST_F(Menus, ExitStopsTheDeliveryButLeavesTheArchivesAlone) {
    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    app->backends.archive = std::make_shared<app_test::RecordingArchive>(journal, "archive");
    app->backends.disk_archive = std::make_shared<app_test::RecordingDiskArchive>(journal);
    app->exports.delivery.open = true;
    app->exports.delivery.running = true;
    ASSERT_TRUE(choose("File", "Exit"));
    // The frames before the click poll the session once.
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"delivery.progress", "delivery.stop"}));
    EXPECT_FALSE(app->exports.delivery.open);
    EXPECT_EQ(ui.close_requests(), 1);
}

TEST_F(Menus, ViewModeIsStoredEvenWhenUnchangedButTheSameFilterIsNot) {
    attach_settings();
    frame();
    // Drops whatever the first frame may have stored, so the next call reports the click alone.
    writes();
    // Tiles is the mode already in use, and choosing it is stored nevertheless. The filter "All"
    // below is also the current one, but choosing it writes nothing.
    ASSERT_TRUE(choose("View", "Tiles"));
    EXPECT_EQ(writes(), std::vector<std::string>{"gallery_view"});
    ASSERT_TRUE(choose("View", "List"));
    EXPECT_EQ(app->gallery.view_mode, kavelon_settings::GalleryViewMode::List);
    EXPECT_EQ(writes(), std::vector<std::string>{"gallery_view"});
    ASSERT_TRUE(choose("View", "All"));
    EXPECT_TRUE(writes().empty());
    ASSERT_TRUE(choose("View", "Edited"));
    EXPECT_EQ(app->gallery.ui.edited, kavelon_settings::EditedFilter::Edited);
    EXPECT_EQ(writes(), std::vector<std::string>{"gallery_ui"});
}

TEST_F(Menus, ViewMenuNamesTheCycleChord) {
    frame();
    ASSERT_TRUE(click_bar("View"));
    EXPECT_TRUE(has(drawn(), "Switch view mode (V)"));
}

TEST_F(Menus, WhatsNewAndAboutOpenTheirWindowsWithTheSiteStatesSettled) {
    frame();
    ASSERT_TRUE(click_bar("What's new"));
    EXPECT_TRUE(app->windows.changelog);
    // Has to stop the test when empty, since the next line dereferences it.
    ASSERT_TRUE(app->windows.user_changelog);
    EXPECT_FALSE(app->windows.user_changelog->empty());
    ASSERT_TRUE(click_bar("About"));
    EXPECT_TRUE(app->windows.about);
    // No site service in this build: both requests end at once.
    EXPECT_EQ(app->site.update_checker.status(), kavelon_app::UpdateStatus::Unavailable);
    EXPECT_EQ(app->site.about_loader.status(), kavelon_app::AboutStatus::Failed);
    const std::string shown = drawn();
    EXPECT_TRUE(has(shown, "The update service is unavailable"));
    EXPECT_TRUE(has(shown, "Could not load the description from the site"));
    // With no release known there is nothing to offer for download.
    EXPECT_FALSE(has(shown, "Download"));
}

// A release's download link comes from outside: only https goes to the
// browser.
TEST_F(Menus, UpdateButtonOpensOnlyASecureLink) {
    struct Case {
        const char* link;
        bool opened;
    };
    for (const Case& c : {Case{"https://example.org/kavelon-2.0.tar", true}, Case{"http://example.org/k.tar", false},
                          Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false}}) {
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        kavelon_app::site::Release release{"2.0.0", {}, {}, {{"linux-x86_64", "k.tar", c.link, 1, ""}}};
        // Hands the release straight to the checker, so no request to a site is needed for the
        // button to appear.
        app->site.update_checker.take_release(release, kavelon_app::PROGRAM_VERSION);
        // The list of opened links belongs to the UI and grows over the cases, so each case
        // compares against its own starting count.
        const std::size_t before = ui.opened_urls().size();
        frame();
        const std::string shown = drawn();
        // The button is drawn for every release, whatever its link; the link is judged only when
        // the button is clicked.
        ASSERT_TRUE(has(shown, "Update 2.0.0")) << c.link;
        ASSERT_TRUE(click_bar("Update 2.0.0")) << c.link;
        EXPECT_EQ(ui.opened_urls().size() - before, c.opened ? 1u : 0u) << c.link;
        if (c.opened) {
            EXPECT_EQ(ui.opened_urls().back().url, c.link);
        }
    }
}

// Text that is no version at all is treated like an old release: the status becomes UpToDate and
// no button is drawn.
TEST_F(Menus, NoUpdateButtonForTheRunningVersionOrAnOlderOne) {
    for (const char* version : {"1.507.0", "1.506.9", "not a version"}) {
        app->site.update_checker.take_release({version, {}, {}, {}}, kavelon_app::PROGRAM_VERSION);
        EXPECT_EQ(app->site.update_checker.status(), kavelon_app::UpdateStatus::UpToDate) << version;
        EXPECT_FALSE(has(drawn(), "Update ")) << version;
    }
}

}  // namespace
