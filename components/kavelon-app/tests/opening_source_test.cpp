/*
 * Checks that asking for a remote source leaves the open local folder untouched until the first
 * page has arrived, and for good if the listing fails. The public link, the Disk folder and the
 * photo stream all draw on one shared Listing, which a test can hold, release or make fail.
 * Listings run on their own threads while the test drives frames, so a held listing freezes the
 * moment between request and answer.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/media_source.hpp"
#include "support.hpp"

namespace {

using kavelon_domain::PageRequest;
using kavelon_domain::PhotoId;
using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;
namespace fs = std::filesystem;

// The one listing behind every remote source of a test: it fails with
// `failure`, or answers an empty page; while held it waits.
class Listing {
public:
    // Set it before opening a source, since answer() reads it on the listing's thread.
    std::optional<std::string> failure;

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            // The inner scope frees the mutex before the notification, so a woken thread does not
            // run straight into a locked one.
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Several sessions can wait at once, as when three sources are asked for in a row, so all
        // of them are woken.
        changed_.notify_all();
    }
    std::expected<RemotePage, std::string> answer(PageRequest request) {
        std::unique_lock lock(mutex_);
        // Returns at once when not held; the predicate also covers spurious wake-ups. The failure
        // is looked at only afterwards, so a held call gives its result on release.
        changed_.wait(lock, [&] { return !held_; });
        if (failure) return std::unexpected(*failure);
        RemotePage page;
        // An empty page is still a successful answer, which is enough to replace the gallery.
        page.total = 0;
        page.offset = request.offset;
        page.limit = request.limit;
        return page;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
};

// The folder and the stream share the same listing, so one hold or failure covers both.
class ListedDisk final : public kavelon_domain::DiskSourceBackend {
public:
    explicit ListedDisk(std::shared_ptr<Listing> listing) : listing_(std::move(listing)) {}
    std::expected<RemotePage, std::string> list_folder(const RemotePath&, std::uint64_t offset,
                                                       std::uint64_t limit) override {
        return listing_->answer({offset, limit});
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const RemotePath&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(const RemotePath&) override {
        // Success with no preview, unlike read_file, which fails.
        return std::nullopt;
    }
    std::expected<RemotePage, std::string> list_stream(std::uint64_t offset, std::uint64_t limit) override {
        return listing_->answer({offset, limit});
    }
    bool supports_stream() const override { return true; }

private:
    // Shared: a session that was replaced still lists on its detached thread
    // after the test has ended.
    std::shared_ptr<Listing> listing_;
};

class ListedShare final : public kavelon_app::ShareSourceBackend {
public:
    explicit ListedShare(std::shared_ptr<Listing> listing) : listing_(std::move(listing)) {}
    std::expected<RemotePage, kavelon_app::ShareAccessError> list_folder(const kavelon_domain::ShareLink&,
                                                                         const RemotePath&,
                                                                         PageRequest request) override {
        auto page = listing_->answer(request);
        // The share interface has its own error type, so the listing's text is wrapped and reaches
        // the status line unchanged.
        if (!page) return std::unexpected(kavelon_app::ShareAccessError{page.error()});
        return *page;
    }
    std::expected<kavelon_domain::SourceBytes, kavelon_app::ShareAccessError> read_file(
        const kavelon_domain::ShareLink&, const RemotePath&) override {
        return std::unexpected(kavelon_app::ShareAccessError{"none"});
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, kavelon_app::ShareAccessError> read_preview(
        const kavelon_domain::ShareLink&, const RemotePath&) override {
        return std::nullopt;
    }

private:
    // Shared: a session that was replaced still lists on its detached thread
    // after the test has ended.
    std::shared_ptr<Listing> listing_;
};

struct Opener {
    const char* name;
    std::function<void(kavelon_app::KavelonApp&, kavelon_ui::UiContext&)> open;
    const char* loading;  // the status line while it loads
    const char* failed;   // and once its listing failed
};

// The order matters: one test picks entries by index, 0 for the link, 1 for the Disk folder and 2
// for the stream.
const Opener OPENERS[] = {
    {"public link",
     [](auto& app, auto& ctx) {
         app.open_share_folder(ctx, *kavelon_domain::ShareLink::parse("https://disk.yandex.ru/d/AbCdEf"));
     },
     "Scanning the folder…", "Failed to read the folder: no network"},
    {"Disk folder", [](auto& app, auto& ctx) { app.open_cloud_folder(*RemotePath::parse("/photos"), ctx); },
     "Loading the gallery…", "Failed to read the folder: no network"},
    {"photo stream", [](auto& app, auto& ctx) { app.open_disk_stream(ctx); }, "Looking for photos on Disk…",
     "Failed to list the photos on Disk: no network"},
};

// A local folder is open, one frame marked for deletion and one active,
// when a remote source is asked for.
class OpeningSource : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->backends.disk_source = std::make_shared<ListedDisk>(listing_owner);
        app->backends.share_source = std::make_shared<ListedShare>(listing_owner);
        // The contents need not decode; the tests only count the two frames and use their ids.
        for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(dir / name) << "not a picture";
        open_the_folder();
    }
    void open_the_folder() {
        app->open_folder_with_tree(dir.path(), ui, false);
        // Results are taken in during frames, so the loop has to run them. It gives up after 2500
        // rounds of 2 ms, at least 5 seconds, and the checks below then report the failure.
        for (int i = 0; i < 2500 && app->gallery.loading; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        ASSERT_TRUE(app->gallery.gallery);
        ASSERT_EQ(app->gallery.gallery->items.size(), 2u);
        const PhotoId first = app->gallery.gallery->items[0].id;
        // The mark can survive from an earlier opening of the same folder, and a second toggle
        // would remove it.
        if (!app->catalogue.marks.is_marked(first)) app->catalogue.marks.toggle_reject(first);
        app->selection.active = 1;
    }
    void TearDown() override {
        // Released first, so that no listing thread is left waiting for ever. The remote source is
        // global state and would otherwise leak into the next test.
        listing.release();
        app.reset();
        kavelon_preview::media_source::switch_remote_source(nullptr);
        AppFixture::TearDown();
    }
    void open(const Opener& opener) {
        ui.frame([&] { opener.open(*app, ui); });
    }
    // Covers everything a premature switch would disturb: source, frames, the one mark, the active
    // index, the tree, the thumbnail session and the view.
    void expect_the_folder_as_it_was() {
        ASSERT_TRUE(app->gallery.source);
        EXPECT_TRUE(std::holds_alternative<kavelon_domain::LocalSource>(*app->gallery.source));
        ASSERT_TRUE(app->gallery.gallery);
        EXPECT_EQ(app->gallery.gallery->items.size(), 2u);
        EXPECT_EQ(app->catalogue.marks.panel().queue.len(), 1u);
        EXPECT_EQ(app->selection.active, 1u);
        EXPECT_TRUE(app->sources.directory_tree);
        EXPECT_TRUE(app->gallery.load_session) << "the folder's thumbnails are still served";
        EXPECT_FALSE(kavelon_preview::media_source::remote_source_active());
        EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    }

    kavelon_base::TempDir dir;
    std::shared_ptr<Listing> listing_owner = std::make_shared<Listing>();
    // Refers to the object owned by the member above, which must stay declared first because
    // members are initialised in that order.
    Listing& listing = *listing_owner;
};

TEST_F(OpeningSource, AFailedListingLeavesTheOpenFolderAsItWas) {
    listing.failure = "no network";
    for (const Opener& opener : OPENERS) {
        SCOPED_TRACE(opener.name);
        // The link's failure opens this dialog; without the reset the next opener would inherit it
        // and fail the check below.
        app->sources.share.open = false;
        open(opener);
        EXPECT_EQ(app->chrome.status, opener.loading);
        settle_opening();
        frame();
        expect_the_folder_as_it_was();
        EXPECT_EQ(app->chrome.status, opener.failed);
        // The string_view compares characters; two plain char pointers would compare addresses.
        const bool link = std::string_view(opener.name) == "public link";
        // Only the link has a dialog to return to, with its address and the error filled in.
        EXPECT_EQ(app->sources.share.open, link);
        if (link) {
            EXPECT_EQ(app->sources.share.text, "https://disk.yandex.ru/d/AbCdEf");
            EXPECT_EQ(app->sources.share.error, "no network");
        }
    }
}

TEST_F(OpeningSource, TheGalleryIsReplacedOnlyOnceTheFirstPageHasArrived) {
    for (const Opener& opener : OPENERS) {
        SCOPED_TRACE(opener.name);
        // The previous round replaced the gallery, so each opener needs the local folder back
        // first.
        open_the_folder();
        // Held before opening, or the page could arrive before the unchanged folder is checked.
        listing.hold();
        open(opener);
        // Twenty frames give a premature switch the chance to happen.
        for (int i = 0; i < 20; ++i) frame();
        expect_the_folder_as_it_was();
        EXPECT_EQ(app->chrome.status, opener.loading);
        listing.release();
        settle_opening();
        ASSERT_TRUE(app->gallery.source);
        EXPECT_FALSE(std::holds_alternative<kavelon_domain::LocalSource>(*app->gallery.source));
        EXPECT_FALSE(app->sources.directory_tree);
        EXPECT_FALSE(app->selection.active);
        EXPECT_TRUE(kavelon_preview::media_source::remote_source_active());
    }
}

TEST_F(OpeningSource, TheLastSourceAskedForWins) {
    // Holding keeps the earlier requests unanswered, so they are still pending when the later ones
    // replace them.
    listing.hold();
    open(OPENERS[0]);
    app->open_folder_with_tree(dir.path(), ui, false);
    EXPECT_FALSE(app->sources.opening) << "a folder opened meanwhile drops the link";
    open(OPENERS[1]);
    open(OPENERS[2]);
    // Lets every waiting listing answer at once; the answers of replaced sessions must not reach
    // the gallery.
    listing.release();
    settle_opening();
    ASSERT_TRUE(app->gallery.source);
    EXPECT_TRUE(std::holds_alternative<kavelon_domain::YandexDiskSource>(*app->gallery.source));
    // The Disk folder's request was for /photos, so the root here shows that its late answer was
    // dropped.
    EXPECT_EQ(app->gallery.disk_folder, RemotePath::root()) << "the stream, not the Disk folder";
}

}  // namespace
