// The delivery host over the real LAN server on 127.0.0.1, a real
// catalogue and JPEG frames; a libcurl client pairs and downloads.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <latch>

#include "delivery/queue_store.hpp"
#include "delivery_support.hpp"
#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/sha256.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace delivery_test;
using kavelon_app::DeliveryFile;
using kavelon_app::LanStatus;
using kavelon_desktop::delivery::DeliveryOptions;
using kavelon_desktop::delivery::DesktopDelivery;

// Drives DesktopDelivery from start() to stop() or destruction. A test hands it frames, waits for
// the published session, plays the phone or the browser over HTTP, then checks progress, the rows
// in the catalogue and the staging folders left under the temporary folder. Edited frames go
// through a staging folder named by process id and a number, which is what this helper rebuilds;
// originals need none. Preparation runs beside the test thread, so two gates in the fixture can
// hold it at a known point.
fs::path staging_name(std::uint64_t n) {
    return "kavelon-delivery-" + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// Backends are locals of the test bodies, so they end before these members do. That order matters:
// the address callback from options() captures the fixture and may still run while a backend is
// alive.
class DeliveryHost : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use catalogue and
    // store without checking them.
    void SetUp() override {
        auto opened = kavelon_storage::SqliteLocalStore::open_in(data.path());
        ASSERT_TRUE(opened) << opened.error().display();
        catalogue = *opened;
        store = std::make_shared<kavelon_desktop::queue_store::SqliteQueueStore>(catalogue);
    }

    // The address callback is the hook into preparation. start() returns before it has finished,
    // so a test can wait for reached_address, look at the half-prepared transfer, and then open
    // let_go.
    DeliveryOptions options() {
        DeliveryOptions o;
        o.lan_address = [this] {
            // With the hold on, preparation stops here until let_go is opened. A test that sets
            // the flag must open that gate before its backend is destroyed, or the destructor
            // waits forever.
            if (hold_preparation) {
                reached_address.open();
                let_go.wait();
            }
            return loopback();
        };
        return o;
    }

    // A failed read is recorded as a test failure and gives an empty list, so a test that expects
    // no rows cannot pass because the catalogue was unreadable.
    std::vector<kavelon_storage::DeliveryQueueRecord> rows() {
        auto r = catalogue->delivery_snapshots(100);
        EXPECT_TRUE(r);
        return r ? *r : std::vector<kavelon_storage::DeliveryQueueRecord>{};
    }

    archive_test::PrivateTmp tmp;
    kavelon_base::TempDir data{"kavelon-data-"};
    kavelon_base::TempDir frames{"kavelon-frames-"};
    // Shared with the queue store, so rows() reads the same catalogue the host writes to.
    std::shared_ptr<kavelon_storage::SqliteLocalStore> catalogue;
    std::shared_ptr<kavelon_desktop::queue_store::SqliteQueueStore> store;
    // A plain bool read during preparation: set it before start(), not while a transfer is being
    // prepared.
    bool hold_preparation = false;
    Gate reached_address;
    Gate let_go;
};

TEST_F(DeliveryHost, NoTransferBeforeStartAndAfterStopAndNoFramesRefused) {
    DesktopDelivery backend(store, options());
    EXPECT_EQ(backend.progress().error(), "no active transfer");
    // An empty selection is refused by start() itself and leaves no transfer behind, as the next
    // check shows.
    EXPECT_EQ(backend.start({}).error(), "no frames selected");
    EXPECT_EQ(backend.progress().error(), "no active transfer");
    backend.stop();  // nothing runs: nothing happens
    ASSERT_TRUE(backend.start({original(jpeg(frames.path(), "IMG_1.JPG", 10))}));
    ASSERT_TRUE(published(backend));
    backend.stop();
    EXPECT_EQ(backend.progress().error(), "no active transfer");
}

// The session is saved when it is published and again when it ends. Both saves use the same
// session key, so the second replaces the first: one row goes from awaiting_pairing to paired.
TEST_F(DeliveryHost, PublishesPairsDeliversAndRecordsTheSessionTwice) {
    const fs::path a = jpeg(frames.path(), "IMG_1.JPG", 10);
    const fs::path b = jpeg(frames.path(), "IMG_2.JPG", 90);
    // Without the hold, preparation could finish before progress() is read, and the empty
    // Preparing state would be seen only by luck.
    hold_preparation = true;
    DesktopDelivery backend(store, options());
    ASSERT_TRUE(backend.start({original(a), original(b)}));
    ASSERT_TRUE(reached_address.wait_for(std::chrono::seconds(60)));
    auto preparing = backend.progress();
    ASSERT_TRUE(preparing);
    EXPECT_EQ(*preparing, kavelon_app::DeliveryProgress{});  // Preparing, no session, zeros
    let_go.open();

    auto p = published(backend);
    ASSERT_TRUE(p) << p.error();
    const kavelon_app::DeliverySession& s = *p->session;
    EXPECT_TRUE(s.pairing_url.starts_with("http://127.0.0.1:")) << s.pairing_url;
    EXPECT_NE(s.pairing_url.find("/pair?token="), std::string::npos);
    EXPECT_EQ(s.webdav_url, base_of(s.pairing_url) + "/dav");
    EXPECT_TRUE(s.webdav_password && !s.webdav_password->empty());
    // Seven characters with a hyphen in the middle, as in abc-def.
    EXPECT_TRUE(s.fingerprint.size() == 7 && s.fingerprint[3] == '-') << s.fingerprint;
    // One module per cell of a square, so a side of 21, the smallest QR code, gives 441 modules.
    EXPECT_EQ(s.qr_modules.size(), s.qr_size * s.qr_size);
    EXPECT_GE(s.qr_size, 21u);
    EXPECT_EQ(s.total_files, 2u);
    EXPECT_EQ(s.total_bytes, fs::file_size(a) + fs::file_size(b));
    EXPECT_EQ(p->status, LanStatus::AwaitingPairing);
    EXPECT_TRUE(staging_folders(tmp.path()).empty());  // originals are served in place

    // Read before anyone pairs, so this row can only come from the save at publication.
    auto first = rows();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].session_key.starts_with(s.fingerprint + "-")) << first[0].session_key;
    // The key is the fingerprint, a hyphen and the row's creation time: abc-def created at 1700
    // gives abc-def-1700.
    EXPECT_EQ(first[0].session_key, s.fingerprint + "-" + std::to_string(first[0].created_at));
    EXPECT_EQ(first[0].status, "awaiting_pairing");

    auto paired = pair(s.pairing_url);
    ASSERT_TRUE(paired);
    // The manifest keeps the order given to start(), so entry 0 is frame a; the body and size
    // checks below rely on it.
    const auto& entry = paired->manifest["entries"][0];
    const std::string id = entry["id"].get<std::string>();
    const Reply file = http(base_of(s.pairing_url) + "/files/" + id, paired->access);
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(file.body, archive_test::read_file(a));
    EXPECT_EQ(kavelon_base::hex_lower(kavelon_base::sha256(file.body)), entry["sha256"].get<std::string>());
    // On this path the client confirms the file by its id. Progress is read right after the 204
    // without waiting, so the delivery has to be counted before that answer goes out.
    ASSERT_EQ(http(base_of(s.pairing_url) + "/ack", paired->access, "{\"id\":\"" + id + "\"}").status, 204);

    auto after = backend.progress();
    ASSERT_TRUE(after);
    // One of two frames is delivered, so the session stays Paired; the browser test shows
    // Completed once both are.
    EXPECT_EQ(after->status, LanStatus::Paired);
    EXPECT_EQ(after->device, "Pixel");
    EXPECT_EQ(after->delivered, 1u);
    EXPECT_EQ(after->delivered_bytes, fs::file_size(a));
    EXPECT_EQ(after->session, p->session);

    backend.stop();
    auto last = rows();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].session_key, first[0].session_key);
    EXPECT_EQ(last[0].status, "paired");
    // A plain text search, which matches only while the JSON is written without a space after the
    // colon.
    EXPECT_NE(last[0].items_json.find("\"status\":\"delivered\""), std::string::npos);
    // The server is gone or going; a new request finds nobody or a closed session.
}

// The browser sends no ack: a file counts once it has been downloaded whole. The count may come
// after the client has its reply, hence progress_when instead of a single progress() call.
TEST_F(DeliveryHost, ABrowserOnThePageIsCountedForWholeDownloadsAndTheHistoryShowsIt) {
    const fs::path a = jpeg(frames.path(), "IMG_1.JPG", 10);
    const fs::path b = jpeg(frames.path(), "IMG_2.JPG", 90);
    DesktopDelivery backend(store, options());
    ASSERT_TRUE(backend.start({original(a), original(b)}));
    auto p = published(backend);
    ASSERT_TRUE(p && p->session) << (p ? "" : p.error());
    const std::string base = base_of(p->session->pairing_url);
    const auto token = pair_from_page(p->session->pairing_url);
    ASSERT_TRUE(token);
    const auto manifest = nlohmann::json::parse(http(base + "/manifest", *token).body)["manifest"];
    const std::string first = manifest["entries"][0]["id"].get<std::string>();

    const Reply file = http(base + "/files/" + first, *token);
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(file.body, archive_test::read_file(a));
    auto one = progress_when(backend, [](const auto& got) { return got.delivered > 0; });
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, LanStatus::Paired);
    EXPECT_EQ(one->device, "browser");
    EXPECT_EQ(one->delivered, 1u);
    EXPECT_EQ(one->delivered_bytes, fs::file_size(a));

    // The zip holds both frames, and the first was already counted. The total must become 2, not
    // 3, so a frame fetched twice counts once.
    ASSERT_EQ(http(base + "/zip", *token).status, 200);
    auto all = progress_when(backend, [](const auto& got) { return got.delivered > 1; });
    ASSERT_TRUE(all);
    EXPECT_EQ(all->status, LanStatus::Completed);
    EXPECT_EQ(all->delivered, 2u);

    backend.stop();
    auto last = rows();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].status, "completed");
    const auto items = nlohmann::json::parse(last[0].items_json)["items"];
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) EXPECT_EQ(item["status"], "delivered") << item.dump();
}

// start() on a running backend ends the old session before the new one takes over. The first
// transfer uses an edited frame so that it has a folder to lose.
TEST_F(DeliveryHost, SecondStartEndsTheFirstAndRecordsIt) {
    const fs::path a = jpeg(frames.path(), "IMG_1.JPG", 10);
    DesktopDelivery backend(store, options());
    ASSERT_TRUE(backend.start({edited(a, "IMG_1_ed.JPG")}));
    auto first = published(backend);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(staging_folders(tmp.path()), std::vector<fs::path>{tmp.path() / staging_name(1)});

    // An original needs no staging folder, so the check that follows cannot be confused by one
    // made for the second transfer.
    ASSERT_TRUE(backend.start({original(a)}));
    EXPECT_TRUE(staging_folders(tmp.path()).empty());  // the first's folder went with it
    auto second = published(backend);
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(second->session->pairing_url, first->session->pairing_url);
    EXPECT_EQ(second->session->total_files, 1u);
    const auto recorded = rows();
    ASSERT_EQ(recorded.size(), 2u);
    // Two rows are expected, the ended session and the newly published one; the fingerprint tells
    // them apart whatever order the catalogue returns them in.
    const auto is_first = [&](const auto& r) { return r.fingerprint == first->session->fingerprint; };
    EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), is_first), 1);
}

// The session is never published here, so there must be no row, and the copy staged for the edited
// frame must go.
TEST_F(DeliveryHost, StopDuringPreparationLeavesNothing) {
    hold_preparation = true;
    const fs::path a = jpeg(frames.path(), "IMG_1.JPG", 10);
    {
        DesktopDelivery backend(store, options());
        ASSERT_TRUE(backend.start({edited(a, "IMG_1_ed.JPG")}));
        ASSERT_TRUE(reached_address.wait_for(std::chrono::seconds(60)));
        // Preparation is still held at the gate, so stop() has to return without waiting for it;
        // otherwise let_go would never be opened.
        backend.stop();
        EXPECT_EQ(backend.progress().error(), "no active transfer");
        let_go.open();
    }  // the runtime waits for the preparation to end
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(staging_folders(tmp.path()).empty());
}

// No stop() is called, so the destructor has to do its work. The status proves it: publication
// saved awaiting_pairing, and only a later save can have written paired.
TEST_F(DeliveryHost, DestroyingTheBackendRecordsTheSessionAndRemovesItsFolder) {
    const fs::path a = jpeg(frames.path(), "IMG_1.JPG", 10);
    std::string key;
    {
        DesktopDelivery backend(store, options());
        ASSERT_TRUE(backend.start({original(a), edited(a, "IMG_1_ed.JPG")}));
        auto p = published(backend);
        ASSERT_TRUE(p) << p.error();
        ASSERT_TRUE(pair(p->session->pairing_url));
        ASSERT_EQ(staging_folders(tmp.path()).size(), 1u);
    }
    const auto recorded = rows();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, "paired");
    EXPECT_TRUE(staging_folders(tmp.path()).empty());
}

// The client blocks inside its receive callback until stop() has returned, so a stop() that waited
// for open downloads would deadlock here.
TEST_F(DeliveryHost, StopReturnsWhileASlowClientHoldsADownload) {
    const fs::path big = frames.path() / "BIG.JPG";
    // 8 << 20 is 8,388,608 bytes, enough that the download is still under way when the client
    // stalls. The content is no JPEG, which is fine for an original, as it is served as it stands.
    archive_test::write_file(big, std::string(8 << 20, 'x'));
    DesktopDelivery backend(store, options());
    ASSERT_TRUE(backend.start({original(big)}));
    auto p = published(backend);
    ASSERT_TRUE(p) << p.error();
    auto paired = pair(p->session->pairing_url);
    ASSERT_TRUE(paired);
    const std::string url = base_of(p->session->pairing_url) + "/files/" + paired->manifest["entries"][0]["id"].get<std::string>();
    std::latch receiving(1);
    Gate stopped;
    std::thread client([&] {
        bool first = true;
        http(url, paired->access, std::nullopt, [&](std::string_view) {
            // The callback runs for each chunk, but the latch starts at 1 and may be counted down
            // only once.
            if (first) {
                first = false;
                receiving.count_down();
                stopped.wait();
            }
            return true;
        });
    });
    receiving.wait();
    backend.stop();  // would never return if it waited for the download
    // Must come before the join, as the client thread is waiting on this gate. The checks come
    // after the join, so none can leave the test with the thread still running.
    stopped.open();
    client.join();
    EXPECT_EQ(backend.progress().error(), "no active transfer");
    EXPECT_EQ(rows().size(), 1u);
}

// Both edits carry the same file name, so the position in the selection is put in front:
// 0-IMG_ed.jpg and 1-IMG_ed.jpg. Without it the second copy would collide with the first.
TEST_F(DeliveryHost, EditedCopiesAreNumberedInOnePrivateFolder) {
    const fs::path a = jpeg(frames.path() / "a", "IMG.jpg", 10);
    const fs::path b = jpeg(frames.path() / "b", "IMG.jpg", 200);
    DesktopDelivery backend(store, options());
    ASSERT_TRUE(backend.start({edited(a, "IMG_ed.jpg"), edited(b, "IMG_ed.jpg")}));
    auto p = published(backend);
    ASSERT_TRUE(p) << p.error();
    const fs::path folder = tmp.path() / staging_name(1);
    ASSERT_EQ(staging_folders(tmp.path()), std::vector<fs::path>{folder});
    struct stat st {};
    // lstat does not follow links, so a link to a directory would fail the check below.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700 with nothing
    // extra.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(folder / "0-IMG_ed.jpg"));
    EXPECT_TRUE(fs::is_regular_file(folder / "1-IMG_ed.jpg"));
    EXPECT_EQ(p->session->total_files, 2u);
}

// Names 1 and 2 are taken, by a folder and by a link, so the host has to move on and create number
// 3.
TEST_F(DeliveryHost, PlantedFolderOrLinkAtTheNextNameIsNeitherUsedNorFollowed) {
    const fs::path a = jpeg(frames.path(), "IMG.jpg", 10);
    const fs::path planted = tmp.path() / staging_name(1);
    const fs::path target = data.path() / "elsewhere";
    fs::create_directories(planted);
    fs::create_directories(target);
    // The link leads to an existing folder, so a host that followed it would succeed quietly; only
    // the emptiness check on the target would show it.
    fs::create_directory_symlink(target, tmp.path() / staging_name(2));
    {
        DesktopDelivery backend(store, options());
        ASSERT_TRUE(backend.start({edited(a, "IMG_ed.jpg")}));
        auto p = published(backend);
        ASSERT_TRUE(p) << p.error();
        EXPECT_TRUE(fs::is_regular_file(tmp.path() / staging_name(3) / "0-IMG_ed.jpg"));
        EXPECT_TRUE(fs::is_empty(planted));
        EXPECT_TRUE(fs::is_empty(target));
    }
    // Removal takes ours only and never reaches through the link.
    EXPECT_FALSE(fs::exists(tmp.path() / staging_name(3)));
    EXPECT_TRUE(fs::is_directory(planted));
    EXPECT_TRUE(fs::is_symlink(tmp.path() / staging_name(2)));
    EXPECT_TRUE(fs::is_directory(target));
}

// start() accepts these lists, and the failure arrives later in place of a session. The error
// begins with the name of the frame at fault, even when a good frame comes before it.
TEST_F(DeliveryHost, AFrameThatCannotBePreparedFailsWithItsNameFirst) {
    const fs::path good = jpeg(frames.path(), "IMG_1.JPG", 10);
    // Marked as edited but without a recipe; its source file is fine, so the recipe is the only
    // thing that can fail.
    DeliveryFile no_recipe{"IMG_7.JPG", good, std::nullopt, true, 90};
    const struct {
        const char* what;
        std::vector<DeliveryFile> files;
        std::string error;
    } cases[] = {
        {"edited without a recipe", {original(good), no_recipe}, "IMG_7.JPG: missing recipe"},
        {"missing original", {original(frames.path() / "IMG_7.JPG")}, "IMG_7.JPG: No such file or directory"},
        {"missing source of an edit", {edited(frames.path() / "gone.JPG", "IMG_7.JPG")}, "IMG_7.JPG: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopDelivery backend(store, options());
        ASSERT_TRUE(backend.start(c.files));
        auto p = published(backend);
        ASSERT_FALSE(p);
        // Compared as a prefix because the third case fixes only the frame's name and leaves the
        // reason open.
        EXPECT_TRUE(p.error().starts_with(c.error)) << p.error();
        EXPECT_TRUE(staging_folders(tmp.path()).empty());
    }
    EXPECT_TRUE(rows().empty());
}

// A history in which every operation fails. The text returned by save() is what the warning
// counted in the test below ends with.
class FailingStore final : public kavelon_delivery::DeliveryQueueStore {
public:
    std::expected<void, std::string> save(const kavelon_delivery::DeliveryQueueSnapshot&) override {
        return std::unexpected(std::string("disk full"));
    }
    std::expected<std::vector<kavelon_delivery::DeliveryQueueSnapshot>, std::string> load_recent(std::size_t) override {
        return std::unexpected(std::string("disk full"));
    }
    std::expected<std::size_t, std::string> prune(std::size_t) override { return std::unexpected(std::string("disk full")); }
};

// Runs the same transfer with no history at all and then with one that fails. Publishing and
// pairing must work in both, since history is only a record of the delivery.
TEST_F(DeliveryHost, WithoutOrWithABrokenCatalogueDeliveryGoesOn) {
    const fs::path a = jpeg(frames.path(), "IMG_1.JPG", 10);
    kavelon_log::LogCapture log;
    for (std::shared_ptr<kavelon_delivery::DeliveryQueueStore> history :
         {std::shared_ptr<kavelon_delivery::DeliveryQueueStore>(), std::shared_ptr<kavelon_delivery::DeliveryQueueStore>(std::make_shared<FailingStore>())}) {
        DesktopDelivery backend(history, options());
        ASSERT_TRUE(backend.start({original(a)}));
        auto p = published(backend);
        ASSERT_TRUE(p) << p.error();
        EXPECT_TRUE(pair(p->session->pairing_url));
        backend.stop();
    }
    int warnings = 0;
    for (const auto& r : log.records()) {
        if (r.message == "delivery history not saved: disk full") ++warnings;
    }
    // Both come from the failing store. The null store adds none, and pairing causes no save of
    // its own that would raise the count.
    EXPECT_EQ(warnings, 2);  // published and ended
}

}  // namespace
