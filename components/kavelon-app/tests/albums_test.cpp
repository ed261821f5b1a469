/*
 * Tests making albums on Yandex Disk and in local folders, from the app's draft to the closing
 * notice. The fixture gives both album makers a spawner that holds their jobs, so a test can look
 * at the app while work is pending and then release it with held.run_all. The app takes up a
 * result only in a later frame or poll, so each release is followed by one. Buttons are pressed
 * through the drawn window, with the mouse moved over it until the wanted item is hovered.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "gallery_support.hpp"
#include "held_jobs.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "windows/album_windows.hpp"

namespace {

using app_test::make_gallery;
using app_test::photo_ids;
using kavelon_domain::PhotoId;
using kavelon_tags::AlbumFrame;
using kavelon_tags::AlbumOutcome;
namespace fs = std::filesystem;

// Stands in for the Disk: gives the scripted answer to every request and records the frames asked
// for. They are copied, since a span does not own them. The answer starts as an error, so a test
// that forgets to set it does not pass as a success.
class ScriptedAlbums final : public kavelon_tags::AlbumBackend {
public:
    std::expected<AlbumOutcome, std::string> answer = std::unexpected(std::string("unset"));
    std::vector<std::vector<AlbumFrame>> asked;

    std::expected<AlbumOutcome, std::string> create_album(const kavelon_domain::AlbumName&,
                                                          const kavelon_domain::RemotePath&,
                                                          std::span<const AlbumFrame> frames) override {
        asked.emplace_back(frames.begin(), frames.end());
        return answer;
    }
};

// The parse result is dereferenced unchecked, so the text must be a valid remote path.
kavelon_domain::RemotePath disk(const char* text) { return *kavelon_domain::RemotePath::parse(text); }

// Three frames on the Disk, taken on different days; "b" is the earliest.
kavelon_gallery::Gallery disk_gallery() {
    // The times are seconds since 1970. 1789862400 is 20716 days of 86400 seconds, which is
    // 2026-09-20; 0 is 1970-01-01 and 86400 is 1970-01-02. The tests expect these days as album
    // names.
    auto g = make_gallery(
        {{"disk:/P/a.jpg", "a.jpg", 1789862400}, {"disk:/P/b.jpg", "b.jpg", 0}, {"c", "c.jpg", 86400}});
    g.items[0].media_path = "yadisk://P/a.jpg";
    // Only "a" gets a version, so the tests can tell a frame passed on with its version from one
    // without.
    g.items[0].version = kavelon_domain::ResourceVersion{std::nullopt, 5, "md5a"};
    g.items[1].media_path = "yadisk://P/b.jpg";
    g.items[2].media_path.reset();  // a frame without a file
    return g;
}

class Albums : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Replaces the makers after the base set-up, so their jobs queue in held instead of
        // running at once.
        app->exports.album = kavelon_tags::AlbumPanel(held.spawn());
        app->exports.album_folder = kavelon_tags::AlbumFolderMaker(held.spawn());
    }

    void on_disk(kavelon_gallery::Gallery g) {
        app->gallery.source = kavelon_domain::YandexDiskSource{};
        app->install_gallery(std::move(g));
    }
    void on_local(const fs::path& root, kavelon_gallery::Gallery g) {
        // Without this flag local folders are refused as an album source, as the first test shows.
        app->startup.desktop = true;
        app->gallery.source = kavelon_domain::LocalSource{root.string()};
        app->install_gallery(std::move(g));
    }

    // The window's item under the pointer, searched from its last line up
    // (the buttons).
    // `table`: the fields' grid the item lies in, if any.
    std::optional<ImVec2> find(const char* window_id, const char* item, const char* table = nullptr) {
        // Gives a newly opened window time to be laid out before it is searched.
        for (int i = 0; i < 3; ++i) frame();
        // ImGui hashes a title from "###" onwards, so the window is found without its translated
        // title.
        ImGuiWindow* w = ImGui::FindWindowByID(ImHashStr((std::string("###") + window_id).c_str()));
        if (w == nullptr) return std::nullopt;
        // An item's id is seeded with that of the window, or of the table it lies in. An item
        // under any other pushed id would not be found.
        const ImGuiID id = ImHashStr(item, 0, table != nullptr ? ImHashStr(table, 0, w->ID) : w->ID);
        // Probes a grid of points 5 apart in height and 8 in width, drawing a frame at each so
        // that ImGui works out the hovered item. An item smaller than these steps could be missed.
        for (float y = w->InnerRect.Max.y - 2.0f; y > w->InnerRect.Min.y; y -= 5.0f) {
            for (float x = w->InnerRect.Min.x + 2.0f; x < w->InnerRect.Max.x; x += 8.0f) {
                ui.set_mouse(ImVec2(x, y), false);
                frame();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    // Clicks the item, or gives false if it was not found. ImGui buttons act on release, so the
    // press and the release each need a frame of their own.
    bool press(const char* window_id, const char* item, const char* table = nullptr) {
        const auto at = find(window_id, item, table);
        if (!at) return false;
        ui.set_mouse(*at, true);
        frame();
        ui.set_mouse(*at, false);
        frame();
        return true;
    }

    app_test::HeldJobs held;
    std::shared_ptr<ScriptedAlbums> albums = std::make_shared<ScriptedAlbums>();
};

TEST_F(Albums, EachSourceSaysWhyThereIsNoAlbumOrOpensItsWindow) {
    app->create_album();
    EXPECT_EQ(app->chrome.status, "Albums are available for the Yandex Disk source only.");

    app->gallery.source = kavelon_domain::ShareLinkSource{
        *kavelon_domain::ShareLink::parse("https://disk.yandex.ru/d/AbCdEf123456")};
    app->create_album();
    EXPECT_EQ(app->chrome.status, "A public-link source is read-only");

    on_disk(disk_gallery());
    // A usable frame is checked and the source is right, so only the missing backend can cause the
    // refusal.
    app->selection.checked = photo_ids({"disk:/P/a.jpg"});
    app->create_album();
    EXPECT_EQ(app->chrome.status, "Albums are available for the Yandex Disk source only.")
        << "no album backend";
    EXPECT_FALSE(app->exports.album.open);

    app->backends.album = albums;
    app->selection.checked = photo_ids({"c", "gone"});  // no Disk file among them
    app->create_album();
    EXPECT_EQ(app->chrome.status, "Select frames for the album.");
    EXPECT_FALSE(app->exports.album.open);

    app->chrome.status.clear();
    app->gallery.source = kavelon_domain::LocalSource{"/photos"};
    app->selection.checked.clear();
    app->create_album();
    EXPECT_EQ(app->chrome.status, "Albums are available for the Yandex Disk source only.")
        << "local folders unusable";
    // With local folders allowed, the complaint changes from the source to the empty selection.
    app->startup.desktop = true;
    app->create_album();
    EXPECT_EQ(app->chrome.status, "Select frames for the album.");
    EXPECT_FALSE(app->exports.local_album.open);
}

TEST_F(Albums, DiskAlbumTakesTheDiskFramesInOrderAndTheDayOfTheFirstFrameTheGalleryHas) {
    app->backends.album = albums;
    on_disk(disk_gallery());
    // "gone" has no item and is passed over for the date. "c" has one and gives the name
    // 1970-01-02, yet is left out of the frames because it has no file.
    app->selection.checked = photo_ids({"gone", "c", "disk:/P/a.jpg", "disk:/P/b.jpg"});
    app->create_album();
    const auto& panel = app->exports.album;
    ASSERT_TRUE(panel.open);
    EXPECT_EQ(panel.name, "1970-01-02") << "the first frame with an item, not the earliest";
    EXPECT_EQ(panel.folder, "/") << "the photo stream has no folder";
    EXPECT_EQ(panel.frames, (std::vector<AlbumFrame>{
                                {disk("/P/a.jpg"), kavelon_domain::ResourceVersion{std::nullopt, 5, "md5a"}},
                                {disk("/P/b.jpg"), std::nullopt}}));

    app->gallery.disk_folder = disk("/P");
    // With nothing checked the active frame is used: index 1 is "b", taken at 0, hence 1970-01-01
    // and a single frame.
    app->selection.checked.clear();
    app->selection.active = 1;
    app->create_album();
    EXPECT_EQ(panel.folder, "/P");
    EXPECT_EQ(panel.name, "1970-01-01");
    EXPECT_EQ(panel.frames.size(), 1u);
}

TEST_F(Albums, DiskAlbumResultsCloseTheWindowWithTheirNoticeAndErrorsKeepIt) {
    app->backends.album = albums;
    on_disk(disk_gallery());
    app->selection.checked = photo_ids({"disk:/P/a.jpg", "disk:/P/b.jpg"});
    app->create_album();
    // The outcome's folder is /1970-01-02, while the notice below is expected to say 2026-09-20,
    // the day of "a", the first checked frame. The name in the notice therefore does not come from
    // the outcome.
    albums->answer = AlbumOutcome{disk("/1970-01-02"), 2, {}};
    ASSERT_TRUE(press("kavelon_album_window", kavelon_app::album_window::CREATE_ID));
    EXPECT_EQ(app->chrome.status, "Creating the album…");
    EXPECT_TRUE(app->exports.album.running());
    // Cancelled while the worker runs: its answer still arrives.
    ASSERT_TRUE(press("kavelon_album_window", kavelon_app::album_window::CANCEL_ID));
    EXPECT_FALSE(app->exports.album.open);
    held.run_all();
    frame();
    EXPECT_EQ(app->chrome.status, "Created the album “2026-09-20”: 2 frames copied");
    ASSERT_FALSE(app->chrome.toasts.entries().empty());
    EXPECT_EQ(app->chrome.toasts.entries().back().kind, kavelon_ui::ToastKind::Success);
    // Cancelling closed the window but did not withdraw the request, and nothing was asked twice.
    ASSERT_EQ(albums->asked.size(), 1u);
    EXPECT_EQ(albums->asked[0].size(), 2u);

    app->create_album();
    // A partly failed album still closes the window, but with a warning that counts both kinds.
    albums->answer = AlbumOutcome{
        disk("/1970-01-02"), 1, {{disk("/P/b.jpg"), "a file named “b.jpg” is already in the album"}}};
    ASSERT_TRUE(press("kavelon_album_window", kavelon_app::album_window::CREATE_ID));
    held.run_all();
    frame();
    EXPECT_EQ(app->chrome.status, "Album “2026-09-20”: 1 copied; 1 failed");
    EXPECT_EQ(app->chrome.toasts.entries().back().kind, kavelon_ui::ToastKind::Warning);
    EXPECT_FALSE(app->exports.album.open);

    app->create_album();
    // When no album is made at all, the window stays open and the panel keeps the error.
    albums->answer = std::unexpected(std::string("no Disk session"));
    ASSERT_TRUE(press("kavelon_album_window", kavelon_app::album_window::CREATE_ID));
    held.run_all();
    frame();
    EXPECT_EQ(app->chrome.status, "Failed to create the album: no Disk session");
    EXPECT_EQ(app->chrome.toasts.entries().back().text, "Failed to create the album: no Disk session");
    EXPECT_TRUE(app->exports.album.open);
    EXPECT_EQ(app->exports.album.error, "Failed to create the album: no Disk session");
}

TEST_F(Albums, CreateWithoutAnAlbumBackendClosesTheWindowAndSaysWhy) {
    app->backends.album = albums;
    on_disk(disk_gallery());
    app->selection.checked = photo_ids({"disk:/P/a.jpg"});
    app->create_album();
    // The backend goes away between opening the window and pressing the button, so the check made
    // on opening is not enough.
    app->backends.album.reset();
    ASSERT_TRUE(press("kavelon_album_window", kavelon_app::album_window::CREATE_ID));
    EXPECT_FALSE(app->exports.album.open);
    EXPECT_EQ(app->chrome.status, "Albums are available for the Yandex Disk source only.");
    // The refusal comes before any work is queued.
    EXPECT_TRUE(held.jobs.empty());
}

// Adds a local source in a temporary folder: "a" is a real file dated 1970-01-04 (3 * 86400
// seconds), "b" an item without a file.
class LocalAlbums : public Albums {
protected:
    void SetUp() override {
        Albums::SetUp();
        std::ofstream(dir.path() / "a.jpg") << "a";
        auto g = make_gallery({{"a", "a.jpg", 86400 * 3}, {"b", "b.jpg", 0}});
        g.items[0].media_path = dir.path() / "a.jpg";
        g.items[1].media_path.reset();
        on_local(dir.path(), std::move(g));
    }
    kavelon_base::TempDir dir;
};

TEST_F(LocalAlbums, TheDraftProposesTheActiveRoutingFolderElseTheRoot) {
    app->selection.checked = photo_ids({"a"});
    app->create_album();
    auto& draft = app->exports.local_album;
    ASSERT_TRUE(draft.open);
    EXPECT_EQ(draft.name, "1970-01-04");
    EXPECT_EQ(draft.parent, dir.path().string());
    EXPECT_EQ(draft.frames, photo_ids({"a"}));
    // The active index counts from 0, so 1 means "/out/two". Asking for an album again renews the
    // parent of the draft already open.
    app->exports.routing = {{"/out/one", "/out/two"}, 1};
    app->create_album();
    EXPECT_EQ(draft.parent, "/out/two");
}

TEST_F(LocalAlbums, ARelativeParentIsRefusedAndNothingIsMade) {
    app->selection.checked = photo_ids({"a"});
    app->create_album();
    app->exports.local_album.parent = "albums";
    app->create_local_album(ui);
    EXPECT_EQ(app->chrome.status, "Check the album name and the parent folder.");
    EXPECT_TRUE(held.jobs.empty());
    EXPECT_TRUE(app->exports.local_album.open);
}

TEST_F(LocalAlbums, TheFolderIsMadeOnAWorkerAndTheWindowClosesOnceItExists) {
    app->selection.checked = photo_ids({"a", "b"});
    app->create_album();
    // Neither "new" nor "parent" exists, so the job has to make the levels above the album as
    // well.
    app->exports.local_album.parent = (dir.path() / "new" / "parent").string();
    ASSERT_TRUE(press("kavelon_local_album_window", kavelon_app::album_window::CREATE_ID));
    const fs::path album = dir.path() / "new" / "parent" / "1970-01-04";
    EXPECT_FALSE(fs::exists(album)) << "the folder was made on the UI thread";
    EXPECT_TRUE(app->exports.local_album.open);
    ASSERT_EQ(held.jobs.size(), 1u);
    held.run_all();
    // The album's step alone: a frame would also take the copy's report,
    // which a quick worker may already have left.
    app->poll_album(ui);
    EXPECT_TRUE(fs::is_directory(album));
    EXPECT_FALSE(app->exports.local_album.open);
    // The frames have been handed to the copy, so the draft no longer holds them.
    EXPECT_TRUE(app->exports.local_album.frames.empty());
    EXPECT_EQ(app->chrome.status, "Copying frames…");
    // "b" has no file and "gone" has no item; both are dropped without failing the copy.
    EXPECT_EQ(app->run_album_copy_to(photo_ids({"a", "b", "gone"})),
              (std::vector<kavelon_export::RoutingCopyItem>{{(dir.path() / "a.jpg").string(), "a.jpg", "", std::nullopt, true}}));
    // The album's copy is a routing copy into the new folder, links off.
    ASSERT_TRUE(app->exports.routing_session);
    // The copy does not wait in held, so the test draws frames until the session ends. The limit
    // of 2000 rounds with 2 ms of sleep gives it at least 4 seconds before the checks below fail.
    for (int i = 0; i < 2000 && app->exports.routing_session; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(fs::is_regular_file(album / "a.jpg"));
    EXPECT_FALSE(fs::is_symlink(album / "a.jpg"));
    EXPECT_EQ(app->chrome.status, "Copied 1 files to " + album.string());
    EXPECT_TRUE(app->exports.exported.contains(PhotoId("a")));
}

TEST_F(LocalAlbums, WhatFollowsTheFolderDependsOnTheFramesThatCanBeCopied) {
    const fs::path album = dir.path() / "x";
    app->fill_local_album(album, {});
    // An empty list is told apart from a list in which no frame has a local file, and a missing
    // gallery gets the same answer as the latter.
    EXPECT_EQ(app->chrome.status, "Select a frame or highlight frames to copy.");
    app->fill_local_album(album, photo_ids({"b", "gone"}));
    EXPECT_EQ(app->chrome.status, "Copying is available for local photos only.");
    app->gallery.gallery.reset();
    app->fill_local_album(album, photo_ids({"a"}));
    EXPECT_EQ(app->chrome.status, "Copying is available for local photos only.");
}

TEST_F(LocalAlbums, AFolderThatCannotBeMadeKeepsTheWindowAndCancelDropsTheFrames) {
    // A regular file as the parent makes it impossible to create a folder below it.
    std::ofstream(dir.path() / "taken") << "a file";
    app->selection.checked = photo_ids({"a"});
    app->create_album();
    app->exports.local_album.parent = (dir.path() / "taken").string();
    app->create_local_album(ui);
    held.run_all();
    frame();
    EXPECT_TRUE(app->chrome.status.str().starts_with("Failed to create the album: ")) << app->chrome.status;
    EXPECT_TRUE(app->exports.local_album.open);
    // The frames are kept after the failure, so a second try needs only another parent.
    EXPECT_EQ(app->exports.local_album.frames, photo_ids({"a"}));

    app->exports.local_album.parent = dir.path().string();
    app->create_local_album(ui);
    // Cancelled while the job is still held, so its result arrives after the draft is gone.
    ASSERT_TRUE(press("kavelon_local_album_window", kavelon_app::album_window::CANCEL_ID));
    EXPECT_FALSE(app->exports.local_album.open);
    EXPECT_TRUE(app->exports.local_album.frames.empty());
    // Cleared so that anything the late result reported would show up in the check below.
    app->chrome.status.clear();
    held.run_all();
    frame();
    EXPECT_TRUE(app->chrome.status.empty()) << "a cancelled album reported: " << app->chrome.status;
}

TEST_F(LocalAlbums, BrowseOpensTheFolderBrowserAtAnAbsoluteParent) {
    app->selection.checked = photo_ids({"a"});
    app->create_album();
    // The button lies in the grid of fields, so the table's name is needed to work out its id.
    ASSERT_TRUE(press("kavelon_local_album_window", kavelon_app::album_window::BROWSE_ID,
                      "kavelon_local_album_fields"));
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::LocalAlbum);
    EXPECT_EQ(app->sources.folder_browser->path, dir.path());
    app->exports.local_album.parent = "relative";
    // Removed so that the next check proves the second press opened a browser again.
    app->sources.folder_browser.reset();
    ASSERT_TRUE(press("kavelon_local_album_window", kavelon_app::album_window::BROWSE_ID,
                      "kavelon_local_album_fields"));
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::LocalAlbum);
    // A relative parent is no place to start from, so the browser must open somewhere else rather
    // than refuse.
    EXPECT_NE(app->sources.folder_browser->path, std::filesystem::path("relative"));
}

}  // namespace
