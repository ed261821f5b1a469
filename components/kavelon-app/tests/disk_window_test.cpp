/*
 * Tests browsing Disk folders and opening one as the gallery, with a scripted backend whose
 * replies each test supplies. Requests are applied inside a UI frame, the listing runs on another
 * thread, and later frames take its result, so a test calls settle() before it looks at the
 * browser's state. The held listing in one test relies on this threading to make an old answer
 * arrive after a newer one. Opening a folder or the photo stream goes on to the gallery and is
 * waited for with settle_opening().
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "chrome/disk_window.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "support.hpp"

namespace {

using kavelon_domain::RemoteEntry;
using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;
using kavelon_domain::ResourceKind;

// The name is the part after the last slash: "/sub/a.jpg" gives "a.jpg". A path that RemotePath
// rejects makes value() throw, which fails the test at once.
RemoteEntry entry(std::string path, ResourceKind kind) {
    RemoteEntry e;
    e.path = RemotePath::parse(path).value();
    e.name = path.substr(path.rfind('/') + 1);
    e.kind = kind;
    return e;
}

// Answers each listing with `answer(call number, folder)`; a call may wait
// until the test lets it go.
class ScriptedDisk final : public kavelon_domain::DiskSourceBackend {
public:
    // Called from the listing thread with no lock held, so a test replaces it only before the
    // window opens or after settle().
    std::function<std::expected<RemotePage, std::string>(int, const RemotePath&)> answer;
    bool stream = true;

    std::expected<RemotePage, std::string> list_folder(const RemotePath& folder, std::uint64_t offset,
                                                       std::uint64_t limit) override {
        int call = 0;
        {
            // Two listings can overlap, so the counter is guarded. The lock ends before `answer`
            // runs; otherwise a call that waits inside it would block the next one.
            const std::lock_guard lock(mutex_);
            call = ++calls_;
        }
        auto page = answer(call, folder);
        if (page) {
            // The page reports the range that was asked for, so scripts need not fill it in. An
            // error has no page to fill.
            page->offset = offset;
            page->limit = limit;
        }
        return page;
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const RemotePath&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(const RemotePath&) override {
        // A success that holds no preview, unlike read_file above, which fails.
        return std::nullopt;
    }
    // An empty page is enough here: the stream opens successfully and finds nothing.
    std::expected<RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override { return RemotePage{}; }
    bool supports_stream() const override { return stream; }

private:
    std::mutex mutex_;
    int calls_ = 0;
};

RemotePage page_of(std::vector<RemoteEntry> items) {
    RemotePage p;
    // The total equals the items given, so the listing is complete after one page. The count is
    // read before the vector is moved away.
    p.total = items.size();
    p.items = std::move(items);
    return p;
}

// Builds a request with a single flag set, chosen by pointer to member, for example
// &DiskWindowRequests::up.
kavelon_app::DiskWindowRequests request(bool kavelon_app::DiskWindowRequests::*flag) {
    kavelon_app::DiskWindowRequests r;
    r.*flag = true;
    return r;
}

kavelon_app::DiskWindowRequests enter(const RemotePath& folder) {
    kavelon_app::DiskWindowRequests r;
    r.enter = folder;
    return r;
}

class DiskWindowTest : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Every folder holds the same three entries, so the tree can be entered to any depth. The
        // text file is there to show that photo_count skips it: one photo, not two.
        disk->answer = [](int, const RemotePath& folder) {
            // The root gets an empty base, so its entries are "/sub" and not "//sub".
            const std::string base = folder.is_root() ? "" : folder.text();
            return page_of({entry(base + "/sub", ResourceKind::Dir), entry(base + "/a.jpg", ResourceKind::File),
                            entry(base + "/b.txt", ResourceKind::File)});
        };
        app->backends.disk_source = disk;
        frame();
    }
    void TearDown() override {
        // The remote source belongs to the process, not to the app, so it is removed here to keep
        // it from reaching the next test.
        kavelon_preview::media_source::switch_remote_source(nullptr);
        AppFixture::TearDown();
    }
    // Frames until the window's listing has come in.
    void settle() {
        // Gives up after 500 rounds of 2 ms, so a listing that never ends fails the test instead
        // of hanging it. The frame is what takes the finished listing.
        for (int i = 0; i < 500 && app->sources.disk_browser.pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        // A fatal assertion returns only from settle(); the calling test carries on.
        ASSERT_FALSE(app->sources.disk_browser.pending);
    }
    std::string drawn() {
        std::string text;
        ui.frame([&] {
            ImGui::Begin("probe");
            ImGui::LogToBuffer();
            kavelon_app::DiskWindowRequests ignored;
            kavelon_app::render_disk_window(app->sources.disk_browser, true, true, ignored);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
    // The requests are applied within a frame, with the same `ui` that draws it.
    void apply(kavelon_app::DiskWindowRequests requests) {
        ui.frame([&] { kavelon_app::apply_disk_requests(*app, ui, requests); });
    }

    std::shared_ptr<ScriptedDisk> disk = std::make_shared<ScriptedDisk>();
};

TEST_F(DiskWindowTest, OpensAtTheRootAndWalksTheTree) {
    app->open_disk_window();
    settle();
    auto& browser = app->sources.disk_browser;
    EXPECT_TRUE(browser.open);
    ASSERT_EQ(browser.subfolders.size(), 1u);
    EXPECT_EQ(browser.photo_count, 1u);
    const std::string shown = drawn();
    EXPECT_NE(shown.find("Frames: 1"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kavelon_ui::drawable("📁  sub")), std::string::npos) << shown;

    apply(enter(browser.subfolders[0].path));
    settle();
    EXPECT_EQ(browser.path, "/sub");
    EXPECT_EQ(browser.subfolders.at(0).path.text(), "/sub/sub");
    // Goes down to /sub/sub, so the two steps up pass through /sub and end at the root.
    apply(enter(browser.subfolders[0].path));
    settle();
    apply(request(&kavelon_app::DiskWindowRequests::up));
    settle();
    EXPECT_EQ(browser.path, "/sub");
    apply(request(&kavelon_app::DiskWindowRequests::up));
    settle();
    EXPECT_EQ(browser.path, "/");
    apply(request(&kavelon_app::DiskWindowRequests::up));
    // Checked without settle(), because a listing started by mistake would still be pending here.
    EXPECT_FALSE(browser.pending) << "Up at the root lists nothing";
}

TEST_F(DiskWindowTest, ParentPaths) {
    using kavelon_app::disk::parent_path;
    EXPECT_EQ(parent_path("/a/b"), RemotePath::parse("/a"));
    EXPECT_EQ(parent_path("/a"), RemotePath::root());
    // The root has no parent, which differs from "/a", whose parent is the root.
    EXPECT_EQ(parent_path("/"), std::nullopt);
}

TEST_F(DiskWindowTest, OnlyTheNewestListingArrivesAndTheOldCountStaysMeanwhile) {
    // The scripted answer refers to these locals from the listing thread, so a held call has to be
    // released before the test returns.
    std::mutex mutex;
    std::condition_variable changed;
    bool hold_next = false;
    bool held = false;
    bool go = false;
    app->open_disk_window();
    settle();
    disk->answer = [&](int, const RemotePath&) {
        std::unique_lock lock(mutex);
        // Only the first call after hold_next is set gets held. The flag is cleared at once, so
        // the second refresh passes straight through.
        if (hold_next) {
            hold_next = false;
            held = true;
            changed.notify_all();
            // Waiting releases the mutex, so the newer listing can enter this function while the
            // old one is stuck.
            changed.wait(lock, [&] { return go; });
            return page_of({entry("/old", ResourceKind::Dir)});
        }
        return page_of({entry("/new", ResourceKind::Dir), entry("/x.jpg", ResourceKind::File),
                        entry("/y.jpg", ResourceKind::File)});
    };
    {
        const std::lock_guard lock(mutex);
        hold_next = true;
    }
    apply(request(&kavelon_app::DiskWindowRequests::refresh));
    {
        std::unique_lock lock(mutex);
        // Makes sure the first refresh is the call being held before the second one starts. The
        // condition is checked first, so a notification sent earlier is not lost.
        changed.wait(lock, [&] { return held; });
    }
    EXPECT_EQ(app->sources.disk_browser.photo_count, 1u) << "the previous count while pending";
    EXPECT_NE(drawn().find("Loading…"), std::string::npos);
    apply(request(&kavelon_app::DiskWindowRequests::refresh));
    // Ends with the second listing's answer, while the first is still held.
    settle();
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    changed.notify_all();
    // Gives the released listing time to deliver its outdated page, and the next frame the chance
    // to take it. The browser must still show "new" and two photos.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    frame();
    ASSERT_EQ(app->sources.disk_browser.subfolders.size(), 1u);
    EXPECT_EQ(app->sources.disk_browser.subfolders[0].name, "new");
    EXPECT_EQ(app->sources.disk_browser.photo_count, 2u);
}

TEST_F(DiskWindowTest, ErrorsAndAThreadThatNeverAnswers) {
    disk->answer = [](int call, const RemotePath&) -> std::expected<RemotePage, std::string> {
        // The backend's own text is shown unchanged. The first call is the one made by opening the
        // window.
        if (call == 1) return std::unexpected(std::string("ошибка API (500): x"));
        // An exception brings no answer at all, yet the window must stop waiting and show its own
        // message.
        throw std::runtime_error("listing thread died");
    };
    app->open_disk_window();
    settle();
    auto& browser = app->sources.disk_browser;
    EXPECT_EQ(browser.error, "ошибка API (500): x");
    EXPECT_EQ(browser.photo_count, 0u);
    apply(request(&kavelon_app::DiskWindowRequests::refresh));
    settle();
    EXPECT_EQ(browser.error, "Failed to read the folder: no response from the service");
    EXPECT_NE(drawn().find("No subfolders"), std::string::npos);
}

TEST_F(DiskWindowTest, AListingCutAtThePageLimitSaysSo) {
    disk->answer = [](int, const RemotePath& folder) {
        RemotePage p;
        for (int i = 0; i < 1000; ++i) p.items.push_back(entry(folder.text() + "x" + std::to_string(i) + ".jpg", ResourceKind::File));
        return p;  // no total, always full: endless
    };
    app->open_disk_window();
    settle();
    // Each page brings 1,000 entries and never states a total, so reading stops after 40 pages.
    EXPECT_EQ(app->sources.disk_browser.cut_at, 40000u);
    const std::string shown = drawn();
    // The text is matched on both sides of the thousands separator, so the check does not depend
    // on that character.
    EXPECT_NE(shown.find("Only the first 40"), std::string::npos) << shown;
    EXPECT_NE(shown.find("000 entries were read"), std::string::npos) << shown;
}

TEST_F(DiskWindowTest, OpeningAFolderInstallsTheDiskGallery) {
    // A local folder tree is put in place first, to show that installing the Disk gallery removes
    // it.
    app->sources.directory_tree.emplace(std::filesystem::temp_directory_path());
    app->open_disk_window();
    settle();
    apply(enter(app->sources.disk_browser.subfolders.at(0).path));
    settle();
    apply(request(&kavelon_app::DiskWindowRequests::open));
    // The window closes as soon as the request is applied, while the gallery is still loading.
    EXPECT_FALSE(app->sources.disk_browser.open);
    EXPECT_EQ(app->chrome.status, "Loading the gallery…");
    settle_opening();
    EXPECT_FALSE(app->sources.directory_tree);
    EXPECT_TRUE(kavelon_preview::media_source::remote_source_active());
    ASSERT_TRUE(app->gallery.source);
    EXPECT_TRUE(std::holds_alternative<kavelon_domain::YandexDiskSource>(*app->gallery.source));
    EXPECT_EQ(app->gallery.disk_folder, RemotePath::parse("/sub"));
}

TEST_F(DiskWindowTest, PhotoStreamRefusals) {
    disk->stream = false;
    ui.frame([&] { app->open_disk_stream(ui); });
    EXPECT_EQ(app->chrome.status, "The photo stream is unavailable in this build");
    EXPECT_FALSE(app->sources.opening);
    // Only the app's pointer is dropped; the fixture still owns the backend and attaches it again
    // below.
    app->backends.disk_source.reset();
    ui.frame([&] { app->open_disk_stream(ui); });
    EXPECT_EQ(app->chrome.status, "Yandex Disk sign-in is unavailable in this build.");
    EXPECT_FALSE(app->sources.opening);
    disk->stream = true;
    app->backends.disk_source = disk;
    ui.frame([&] { app->open_disk_stream(ui); });
    EXPECT_EQ(app->chrome.status, "Looking for photos on Disk…");
    settle_opening();
    EXPECT_TRUE(app->gallery.load_session);
    // The stream belongs to no single folder, so the gallery records the root.
    EXPECT_EQ(app->gallery.disk_folder, RemotePath::root());
}

}  // namespace
