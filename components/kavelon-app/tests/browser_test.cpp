/*
 * Tests the folder browser in three layers: the `FolderBrowser` state alone, the listing work done
 * by `run_browser_load`, and the dialog inside the application with real threads. A move in the
 * browser yields a `BrowserLoad` with a request number; the listing work returns a `BrowserResult`
 * with the same number, and `take_result` shows it if that number is still the awaited one. The
 * first group passes loads and results by hand, so no thread is involved. The dialog tests must
 * draw frames until the answer arrives, because the browser gets it during a frame.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "chrome/source_windows.hpp"
#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::BrowserLoad;
using kavelon_app::BrowserResult;
using kavelon_app::FolderBrowser;
using kavelon_local::DirectoryListing;

// The stream is a temporary, so the file is closed, and its byte written, before this returns.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

class BrowserFolders : public ::testing::Test {
protected:
    // The language is global state, and these tests compare English texts. TearDown sets Russian
    // for whatever runs next.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
    kavelon_base::TempDir dir;
};

TEST_F(BrowserFolders, RequestNumbersGrowAcrossBrowsersAndOnlyTheFirstAsksForShortcuts) {
    auto [first, load] = FolderBrowser::open({dir.path()});
    EXPECT_TRUE(load.resolve_shortcuts);
    EXPECT_EQ(load.path, dir.path());
    EXPECT_EQ(load.generation, first.generation);
    EXPECT_TRUE(first.loading);
    EXPECT_EQ(first.path_text, dir.path().string());
    fs::create_directory(dir / "a");
    const auto moved = first.navigate(dir / "a");
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->resolve_shortcuts);
    EXPECT_GT(moved->generation, load.generation);
    // Numbers go on rising from one browser to the next, so a late answer to a closed browser
    // can't carry a number that a newer one is waiting for.
    auto [second, second_load] = FolderBrowser::open({dir.path()});
    EXPECT_GT(second_load.generation, moved->generation);
}

TEST_F(BrowserFolders, NavigatingToTheShownFolderMakesNoRequest) {
    auto [b, load] = FolderBrowser::open({dir.path()});
    b.show_hidden = true;
    b.chosen = dir.path();
    b.error = i18n::Message::verbatim("old");
    // Nothing is asked and the number stays, so an answer still on its way to this folder remains
    // valid.
    EXPECT_FALSE(b.navigate(dir.path()));
    EXPECT_EQ(b.generation, load.generation);
    b.listing.directories = {dir / "x"};
    // The folder "x" doesn't exist on disk: `navigate` moves without checking, and clears the old
    // listing and error at once.
    const auto load2 = b.navigate(dir / "x");
    ASSERT_TRUE(load2);
    EXPECT_EQ(b.path_text, (dir / "x").string());
    EXPECT_TRUE(b.listing.directories.empty());
    EXPECT_FALSE(b.error);
    EXPECT_TRUE(b.show_hidden);  // a move keeps the switches and the choice
    EXPECT_EQ(b.chosen, dir.path());
}

TEST_F(BrowserFolders, UpStopsAtTheFileSystemRootAndTreatsATrailingSlashAsTheFolder) {
    // The root has no parent, so there is no move and no request.
    auto [b, load] = FolderBrowser::open({"/"});
    EXPECT_FALSE(b.go_up());
    // In the standard library the parent of "/a/b/" is "/a/b", the same folder, so a plain parent
    // step would seem to do nothing. The expected result is "/a".
    b.path = "/a/b/";
    const auto up = b.go_up();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->path, fs::path("/a"));
    b.path = "/a";
    ASSERT_TRUE(b.go_up());
    EXPECT_EQ(b.path, fs::path("/"));
}

TEST_F(BrowserFolders, ATypedPathMovesOnlyToAnExistingFolder) {
    fs::create_directory(dir / "photos");
    touch(dir / "file.jpg");
    auto [b, load] = FolderBrowser::open({dir.path()});
    b.listing.files = {dir / "file.jpg"};
    // A path with a NUL byte inside. System calls stop reading at that byte and would find the
    // existing "photos", so such text has to be refused before it gets there. The length 3 is
    // given because the string would otherwise end at the NUL.
    const fs::path cut = (dir / "photos").string() + std::string("\0/x", 3);
    // A missing folder, a plain file, blank text and the cut path are all refused alike, and none
    // of them disturbs what is on screen.
    for (const fs::path& typed : {dir / "missing", dir / "file.jpg", fs::path("   "), cut}) {
        b.path_text = typed.string();
        EXPECT_FALSE(b.submit_path()) << typed;
        EXPECT_EQ(b.error, "Folder not found");
        EXPECT_EQ(b.listing.files.size(), 1u) << "the listing on screen stays";
    }
    // Spaces and tabs around a typed path are dropped before the folder is looked up.
    b.path_text = "  " + (dir / "photos").string() + "\t";
    const auto moved = b.submit_path();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, dir / "photos");
    EXPECT_FALSE(b.error);
}

struct NameCase {
    const char* typed;
    const char* refusal;  // empty: accepted
};

TEST_F(BrowserFolders, NewFolderNamesAreCheckedBeforeAnyRequest) {
    fs::create_directory(dir / "taken");
    touch(dir / "file");
    // Names are trimmed before they are judged, so " . " counts as "." and is refused like "..".
    // Both kinds of slash are refused. A plain file blocks a name just as a folder does, since the
    // two can't share it.
    const NameCase cases[] = {
        {"", "Enter a folder name"},
        {"  \t", "Enter a folder name"},
        {"a/b", "A folder name cannot contain path separators"},
        {"a\\b", "A folder name cannot contain path separators"},
        {"..", "A folder name cannot contain path separators"},
        {" . ", "A folder name cannot contain path separators"},
        {"taken", "A folder with that name already exists"},
        {"file", "A folder with that name already exists"},
        {"  New shots ", ""},
    };
    for (const auto& c : cases) {
        // Each case starts with a new browser, so an accepted name or an error can't leak into the
        // next one.
        auto [b, load] = FolderBrowser::open({dir.path()});
        b.naming = true;
        b.new_folder_name = c.typed;
        const auto made = b.create_folder(b.new_folder_name);
        if (*c.refusal != '\0') {
            ASSERT_FALSE(made) << c.typed;
            EXPECT_EQ(made.error(), c.refusal);
            EXPECT_TRUE(b.naming) << "the field stays open with the name";
            EXPECT_EQ(b.new_folder_name, c.typed);
            // A refusal uses up no request number, so the listing already asked for is still
            // awaited.
            EXPECT_EQ(b.generation, load.generation);
            continue;
        }
        ASSERT_TRUE(made) << c.typed;
        // Nothing has been created yet: the request carries the trimmed name, and its path is the
        // parent, the folder to be listed afterwards.
        EXPECT_EQ(made->create, "New shots");
        EXPECT_EQ(made->path, dir.path());
        EXPECT_FALSE(b.naming);
        EXPECT_TRUE(b.new_folder_name.empty());
        EXPECT_TRUE(b.loading);
    }
}

TEST_F(BrowserFolders, AChosenPhotoChoosesItsFolder) {
    auto [b, load] = FolderBrowser::open({dir.path()});
    b.choose_file(dir / "a.jpg");
    EXPECT_EQ(b.chosen, dir.path());
    b.chosen.reset();
    // A bare file name has no parent folder, so the choice stays empty. The reset above keeps the
    // earlier choice from hiding that.
    b.choose_file("a.jpg");
    EXPECT_FALSE(b.chosen);
}

TEST_F(BrowserFolders, OnlyTheAwaitedListingIsShownButAnyCarriesShortcuts) {
    auto [b, first] = FolderBrowser::open({dir.path()});
    const auto second = b.navigate(dir / "b");
    ASSERT_TRUE(second);
    const DirectoryListing newest{{dir / "b" / "c"}, {}};
    // This answers the newest request, so it ends the loading state while the first request is
    // still open.
    b.take_result({newest, second->generation, std::nullopt});
    EXPECT_FALSE(b.loading);
    EXPECT_EQ(b.listing, newest);
    // The first request finishes later: its listing is dropped, its
    // shortcuts are taken.
    b.take_result({DirectoryListing{{dir / "a"}, {}}, first.generation, std::vector<fs::path>{"/home", "/"}});
    EXPECT_EQ(b.listing, newest);
    EXPECT_EQ(b.shortcuts, (std::vector<fs::path>{"/home", "/"}));
    // Switching hidden names makes a new request, with a number of its own, for the same folder.
    const auto third = b.toggle_hidden();
    // An awaited answer that carries an error replaces the listing: the old rows go and the
    // message is shown.
    b.take_result({std::unexpected(i18n::Message::verbatim("gone")), third.generation, std::nullopt});
    EXPECT_EQ(b.error, "gone");
    EXPECT_TRUE(b.listing.directories.empty());
}

TEST_F(BrowserFolders, AListingThreadListsSortedSubfoldersAndPhotosAndHidesDotNames) {
    for (const char* d : {"b", "A", ".hidden"}) fs::create_directory(dir / d);
    // Extensions match in any case, so "z.JPG" is a photo, while "notes.txt" is left out of both
    // lists.
    for (const char* f : {"z.JPG", "a.png", "notes.txt", ".dot.jpg"}) touch(dir / f);
    // A link to a folder isn't listed as a subfolder, not even when hidden names are shown.
    fs::create_symlink(dir / "b", dir / "link");
    // The 7 is arbitrary: the answer has to return it unchanged, since the browser matches answers
    // to requests by that number.
    const BrowserLoad load{dir.path(), std::nullopt, 7, false};
    const BrowserResult plain = kavelon_app::session::run_browser_load(load, false);
    ASSERT_TRUE(plain.outcome);
    EXPECT_EQ(plain.generation, 7u);
    EXPECT_FALSE(plain.shortcuts);
    EXPECT_EQ(plain.outcome->directories, (std::vector<fs::path>{dir / "A", dir / "b"}));
    EXPECT_EQ(plain.outcome->files, (std::vector<fs::path>{dir / "a.png", dir / "z.JPG"}));
    const BrowserResult hidden = kavelon_app::session::run_browser_load(load, true);
    ASSERT_TRUE(hidden.outcome);
    EXPECT_EQ(hidden.outcome->directories, (std::vector<fs::path>{dir / ".hidden", dir / "A", dir / "b"}));
    // Dot names join the same sorted order, where the dot puts them first.
    EXPECT_EQ(hidden.outcome->files.front(), dir / ".dot.jpg");
}

TEST_F(BrowserFolders, CreatingAFolderListsTheParentWithItInItsPlace) {
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "c");
    // Asks for a new folder and for shortcuts in one request. The name is trimmed here too, so " b
    // " becomes "b".
    BrowserLoad load{dir.path(), std::string(" b "), 3, true};
    const BrowserResult made = kavelon_app::session::run_browser_load(load, false);
    ASSERT_TRUE(made.outcome);
    // The folder is made before the listing is read, so it appears in its sorted place, between
    // "a" and "c", without a second request.
    EXPECT_EQ(made.outcome->directories, (std::vector<fs::path>{dir / "a", dir / "b", dir / "c"}));
    ASSERT_TRUE(made.shortcuts);
    EXPECT_EQ(made.shortcuts->back(), fs::path("/"));
    // Made meanwhile by someone else: the thread finds it taken.
    const BrowserResult again = kavelon_app::session::run_browser_load(load, false);
    EXPECT_EQ(again.outcome.error(), "A folder with that name already exists");
    // The listing work checks the name again itself and doesn't rely on the check in
    // `create_folder`.
    load.create = "x/y";
    EXPECT_EQ(kavelon_app::session::run_browser_load(load, false).outcome.error(),
              "A folder name cannot contain path separators");
}

TEST_F(BrowserFolders, AFolderThatVanishedGivesTheReadErrorAndItsCreationFails) {
    // This path is never created, so both reading it and creating a folder inside it must fail.
    const fs::path gone = dir / "gone";
    const BrowserResult listed = kavelon_app::session::run_browser_load({gone, std::nullopt, 1, false}, false);
    ASSERT_FALSE(listed.outcome);
    // Only the opening of the message is compared, because the reason after it comes from the
    // system.
    EXPECT_TRUE(listed.outcome.error().str().starts_with("failed to read directory `" + gone.string() + "`: "))
        << listed.outcome.error();
    const BrowserResult made = kavelon_app::session::run_browser_load({gone, std::string("new"), 1, false}, false);
    ASSERT_FALSE(made.outcome);
    EXPECT_TRUE(made.outcome.error().str().starts_with("Could not create the folder: failed to create directory `"))
        << made.outcome.error();
    i18n::set_current_lang(i18n::Lang::Ru);
    // The load is run again after the switch, and the translated opening follows the new language.
    const BrowserResult russian = kavelon_app::session::run_browser_load({gone, std::string("new"), 1, false}, false);
    EXPECT_TRUE(russian.outcome.error().str().starts_with("Не удалось создать каталог: ")) << russian.outcome.error();
}

// The short name is used when the path ends in an ordinary name. "/" has none, a trailing slash
// leaves an empty last part, and ".." isn't a name, so those keep the whole text.
TEST(FolderDisplayName, IsThePlainLastNameOrTheWholeText) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/anna/Photos", "Photos"}, {"/", "/"}, {"/home/anna/", "/home/anna/"}, {"relative", "relative"},
        {"/a/..", "/a/.."},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(kavelon_app::folders::folder_display_name(text), name) << text;
}

TEST(BrowserWindowSize, FitsTheContentAreaWithinItsLimits) {
    struct Case {
        ImVec2 content, default_size, max_size;
    };
    // The largest size is the content area less 24 on each side's total, but at least 360 by 260:
    // 300 - 24 = 276 is raised to 360, and 1920 - 24 gives 1896. The default is 660 by 520 cut
    // down to that maximum, so a 500 by 400 area gives 476 by 376 for both.
    const Case cases[] = {
        {{300, 200}, {360, 260}, {360, 260}},
        {{1920, 1080}, {660, 520}, {1896, 1056}},
        {{500, 400}, {476, 376}, {476, 376}},
    };
    for (const auto& c : cases) {
        const ImVec2 d = kavelon_app::browser_default_size(c.content);
        const ImVec2 m = kavelon_app::browser_max_size(c.content);
        EXPECT_EQ(d.x, c.default_size.x);
        EXPECT_EQ(d.y, c.default_size.y);
        EXPECT_EQ(m.x, c.max_size.x);
        EXPECT_EQ(m.y, c.max_size.y);
    }
}

// The browser inside the application, with real listing threads.
class BrowserDialog : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Without this flag the dialog doesn't open at all.
        app->startup.desktop = true;
    }
    // Frames until the browser shows its listing (or is gone).
    void settle() {
        // Waits for up to 1000 frames with 2 ms between them. The frame comes before the check,
        // because drawing is what hands the thread's answer to the browser. A browser that has
        // gone also ends the wait.
        for (int i = 0; i < 1000; ++i) {
            frame();
            if (!app->sources.folder_browser || !app->sources.folder_browser->loading) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "the listing never arrived";
    }
    // `locate` and `click` draw frames of their own, so they are given the whole interface as a
    // callable.
    std::function<void()> draw() {
        return [this] { app->ui(ui); };
    }
    // The recent folders checked afresh, as the recent menu's worker does.
    void recheck() {
        auto& availability = app->sources.recent_availability;
        const auto settled = [&] {
            for (int i = 0; i < 2000 && availability.checking(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_FALSE(availability.checking());
        };
        // A check that is already running is waited out first, so that the answers read later
        // belong to the refresh below.
        settled();
        std::vector<std::string> paths;
        for (const auto& recent : app->sources.recent_folders) paths.push_back(recent.path);
        // The clock moves on before the refresh, so each recheck carries a later time than the one
        // before it.
        time_ += 10.0;
        availability.refresh(paths, time_, nullptr);
        settled();
    }
    kavelon_base::TempDir dir;
};

TEST_F(BrowserDialog, OutsideTheDesktopProgramNothingOpens) {
    app->startup.desktop = false;
    app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::OpenGallery, dir.path());
    EXPECT_FALSE(app->sources.folder_browser);
}

TEST_F(BrowserDialog, StartsAtThePreferredFolderThenTheRootThenARecentOneThenHome) {
    const fs::path preferred = dir / "preferred", root = dir / "root", recent = dir / "recent", home = dir / "home";
    // All four candidates exist at first. The test then removes them one by one, so each call
    // falls through to the next in line.
    for (const auto& d : {preferred, root, recent, home}) fs::create_directory(d);
    ::setenv("HOME", home.c_str(), 1);
    app->gallery.source = kavelon_domain::LocalSource{root.string()};
    // The first recent folder doesn't exist, so the search has to pass over it and take the
    // second.
    app->sources.recent_folders = {{(dir / "gone").string(), 2}, {recent.string(), 1}};
    const auto start = [&](std::optional<fs::path> wanted) {
        app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::LocalAlbum, std::move(wanted));
        settle();
        return app->sources.folder_browser->path;
    };
    EXPECT_EQ(start(preferred), preferred);
    // The preferred folder is missing, so the folder of the open gallery is used.
    EXPECT_EQ(start(dir / "missing"), root);
    EXPECT_EQ(app->sources.folder_browser->path_text, root.string()) << "the path row follows";
    fs::remove(root);
    // Recent folders are judged by the last check's answer and not by a fresh look at the disk, so
    // the check has to be repeated before `recent` can be taken, and again once it has been
    // removed.
    recheck();
    EXPECT_EQ(start(std::nullopt), recent);
    fs::remove(recent);
    recheck();
    EXPECT_EQ(start(std::nullopt), home);
    ::setenv("HOME", (dir / "nowhere").c_str(), 1);
    // With no home folder either, the root of the file system is the last resort.
    EXPECT_EQ(start(std::nullopt), fs::path("/"));
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::LocalAlbum);
}

TEST_F(BrowserDialog, ARecentFolderIsTakenOnlyOnTheRecentChecksAnswer) {
    const fs::path recent = dir / "recent", home = dir / "home";
    for (const auto& d : {recent, home}) fs::create_directory(d);
    ::setenv("HOME", home.c_str(), 1);
    app->sources.recent_folders = {{recent.string(), 1}};
    const auto start = [&] {
        app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::OpenGallery, std::nullopt);
        settle();
        return app->sources.folder_browser->path;
    };
    // The folder exists, but no check has vouched for it yet, so it is passed over in favour of
    // home.
    EXPECT_EQ(start(), home) << "not asked of the file system on the window's thread";
    recheck();
    EXPECT_EQ(start(), recent);
}

// A folder on a hung network mount would stall the frame while the start
// folder is looked for: the listing thread looks for it.
TEST_F(BrowserDialog, TheStartFolderIsFoundByTheListingThreadNotTheWindowsOne) {
    const fs::path root = dir / "root";
    fs::create_directory(root);
    app->gallery.source = kavelon_domain::LocalSource{root.string()};
    app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::OpenGallery, dir / "missing");
    // The checks up to `settle` run before any frame is drawn, so the browser can't have received
    // the thread's answer yet.
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_TRUE(app->sources.folder_browser->loading);
    EXPECT_EQ(app->sources.folder_browser->path, dir / "missing")
        << "nothing asked before the thread answers";
    // The user types meanwhile: the answer keeps the typing.
    app->sources.folder_browser->path_text = "/typed";
    settle();
    EXPECT_EQ(app->sources.folder_browser->path, root);
    // The path row follows a moved start folder only while it is untouched; text typed in the
    // meantime stays, although `path` itself has changed.
    EXPECT_EQ(app->sources.folder_browser->path_text, "/typed");
}

TEST_F(BrowserDialog, TheFirstListingArrivesWithTheShortcutsAndAClosedBrowserDropsLateOnes) {
    fs::create_directory(dir / "sub");
    ::setenv("HOME", dir.path().c_str(), 1);
    app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::OpenGallery, dir.path());
    settle();
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.folder_browser->listing.directories, std::vector<fs::path>{dir / "sub"});
    // The home folder comes first and the root last, both delivered with the first listing.
    EXPECT_EQ(app->sources.folder_browser->shortcuts, (std::vector<fs::path>{dir.path(), "/"}));
    // The thread asks for a repaint when it finishes, since an idle window might otherwise draw no
    // frame in which to take the answer.
    EXPECT_GT(ui.recording_repainter().repaints(), 0);

    // Closed while its listing runs: the late result finds no browser.
    auto load = app->sources.folder_browser->navigate(dir / "sub");
    app->spawn_browser_load(ui, std::move(*load), false);
    app->sources.folder_browser.reset();
    // Gives the thread time to finish, so the next frame meets a waiting answer and no browser to
    // receive it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    frame();
    EXPECT_FALSE(app->sources.folder_browser);
}

struct PurposeCase {
    kavelon_app::BrowserPurpose purpose;
    const char* title;
};

TEST_F(BrowserDialog, TheTitleFollowsThePurpose) {
    const PurposeCase cases[] = {
        {kavelon_app::BrowserPurpose::OpenGallery, "Open folder…"},
        {kavelon_app::BrowserPurpose::DemoTourFolder, "Folder for the demo tour"},
        {kavelon_app::BrowserPurpose::ReceiveFolder, "Open folder…"},
    };
    kavelon_app::FolderBrowserWindow window;
    for (const auto& c : cases) {
        app->open_browser_dialog(ui, c.purpose, dir.path());
        EXPECT_TRUE(window.open_flag(*app));
        // The title is worked out here from the purpose, so it has to run before the title is
        // read.
        window.before_drawing(*app, ui);
        EXPECT_EQ(window.title(), c.title);
    }
}

TEST_F(BrowserDialog, AChosenFolderGoesWhereThePurposeSays) {
    // Settings are attached so that storing the routing folders leaves an entry in the journal.
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    const fs::path folder = dir / "chosen";
    fs::create_directory(folder);
    using P = kavelon_app::BrowserPurpose;
    // The same folder is used for every purpose in turn, and each purpose writes to a different
    // place, so all the results can be checked together after the loop.
    for (const P purpose : {P::OpenGallery, P::RoutingFolder, P::DemoTourFolder, P::LocalAlbum, P::ReceiveFolder}) {
        app->sources.browser_purpose = purpose;
        app->use_chosen_folder(ui, folder);
    }
    // The gallery source holds the resolved path, while the other places keep the folder as it was
    // chosen.
    EXPECT_EQ(app->gallery.source, (kavelon_domain::PhotoSource{kavelon_domain::LocalSource{fs::canonical(folder).string()}}));
    EXPECT_EQ(app->exports.routing.folders, std::vector<std::string>{folder.string()});
    EXPECT_EQ(app->exports.routing.active, 0u);
    EXPECT_EQ(app->sources.demo_tour_offer,
              (kavelon_app::DemoTourOffer{kavelon_app::DemoTourOffer::Kind::Chosen, folder, 0}));
    EXPECT_EQ(app->exports.local_album.parent, folder.string());
    EXPECT_EQ(app->exports.delivery.internet.receive_dir, folder.string());
    const auto stored = journal->entries();
    // Looked up by search, because other entries may stand before or after it.
    EXPECT_NE(std::find(stored.begin(), stored.end(), "settings.set routing_folders"), stored.end());
}

TEST_F(BrowserDialog, ClickingASubfolderWalksIntoItAndSelectThisFolderOpensIt) {
    fs::create_directories(dir / "shoot" / "day1");
    app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::OpenGallery, dir / "shoot");
    settle();
    ImGuiWindow* w = app_test::window_by_id("kavelon_folder_browser");
    ASSERT_NE(w, nullptr);
    ImGuiWindow* list = app_test::child_of(w, "kavelon_browser_listing");
    ASSERT_NE(list, nullptr);
    const std::string sub = (dir / "shoot" / "day1").string();
    // The row's id is nested: the full path is hashed under the list's id, then the label "day1"
    // under that. Both parts are needed to find the row.
    const auto row = app_test::locate(ui, draw(), list->Rect(),
                                      app_test::item_id(app_test::item_id(list->ID, sub), "day1"));
    ASSERT_TRUE(row);
    app_test::click(ui, draw(), *row);
    // Walking into a folder starts another listing, which has to arrive before the button below is
    // used.
    settle();
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.folder_browser->path, dir / "shoot" / "day1");

    const auto select = app_test::locate(ui, draw(), w->Rect(), app_test::item_id(w->ID, "Select this folder"), true);
    ASSERT_TRUE(select);
    // This one click closes the browser, switches to the gallery view and makes the folder the
    // source.
    app_test::click(ui, draw(), *select);
    EXPECT_FALSE(app->sources.folder_browser);
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    EXPECT_EQ(app->gallery.source, (kavelon_domain::PhotoSource{kavelon_domain::LocalSource{fs::canonical(sub).string()}}));
}

TEST_F(BrowserDialog, CancelDropsTheBrowserWithoutChoosing) {
    app->open_browser_dialog(ui, kavelon_app::BrowserPurpose::OpenGallery, dir.path());
    settle();
    ImGuiWindow* w = app_test::window_by_id("kavelon_folder_browser");
    ASSERT_NE(w, nullptr);
    const auto cancel = app_test::locate(ui, draw(), w->Rect(), app_test::item_id(w->ID, "Cancel"), true);
    ASSERT_TRUE(cancel);
    app_test::click(ui, draw(), *cancel);
    EXPECT_FALSE(app->sources.folder_browser);
    // The fixture starts with no source, so an empty one shows that cancelling opened nothing.
    EXPECT_FALSE(app->gallery.source);
}

}  // namespace
