/*
 * Exercises the source behind public links against loopback servers, from the cache of albums up
 * to whole listings and downloads. A test sets the server's answers first, calls the source, then
 * checks the result together with the number of requests the server saw, which is how caching and
 * re-reading become visible. Album tests often fill the cache and then change an answer, so the
 * order of those steps is what they test. Time comes from a clock moved by hand and retry pauses
 * return at once, so nothing waits for real time.
 */
#include <gtest/gtest.h>

#include <kavelon_http/media.hpp>
#include <kavelon_http_testing/disk_fake.hpp>

#include <atomic>
#include <barrier>
#include <thread>

#include "album_fixtures.hpp"
#include "kavelon_base/log_capture.hpp"
#include "kavelon_desktop/share_source/desktop_share_source.hpp"

namespace kavelon_desktop {
namespace {

using album_link::AlbumContents;
using album_link::CachedAlbums;
using album_link::FileKind;
using kavelon_app::ShareAccessError;
using kavelon_domain::RemotePath;
using kavelon_domain::ShareLink;
using kavelon_http_testing::ScriptedReply;
using testing::frame;
using testing::json;

const ShareLink kAlbum = *ShareLink::parse(testing::kAlbumLink);

// Time stands still until a test moves it. The value is atomic, so now() may be called from
// another thread while the test holds the clock.
class FakeAlbumClock final : public album_link::AlbumClock {
public:
    std::chrono::steady_clock::time_point now() const override { return at.load(); }
    std::atomic<std::chrono::steady_clock::time_point> at{std::chrono::steady_clock::time_point(std::chrono::hours(1))};
    // A negative step moves the clock back. The load and the store are two separate operations, so
    // concurrent calls could lose a step; the tests advance it from one thread.
    void advance(std::chrono::milliseconds by) { at = at.load() + by; }
};

// Answers that are retried, such as those scripted three times below, cost no waiting.
struct ImmediateSleeper final : kavelon_http::Sleeper {
    void sleep(kavelon_http::RetryDuration) const override {}
};

// Entries carry a path and a name and are otherwise default, which is enough here: the cache tests
// look at which album is returned, not at what it holds.
album_link::SharedAlbum album_of(std::size_t frames) {
    auto album = std::make_shared<AlbumContents>();
    for (std::size_t i = 0; i < frames; ++i) {
        kavelon_domain::RemoteEntry e;
        e.path = *RemotePath::parse("/" + std::to_string(i) + ".jpg");
        e.name = std::to_string(i) + ".jpg";
        album->entries.push_back(e);
    }
    return album;
}

TEST(CachedAlbums, TenMinutesFromTheStoreAndNotFromTheRead) {
    using std::chrono::milliseconds;
    auto clock = std::make_shared<FakeAlbumClock>();
    CachedAlbums cache(clock);
    const ShareLink other = *ShareLink::parse("https://disk.yandex.ru/a/Other_2");
    cache.put(kAlbum, album_of(1));
    // The entry's life is ten minutes, 600,000 ms, with the end excluded: at 599,999 it is
    // returned, and one millisecond later it is gone. The successful read in between does not
    // extend it.
    clock->advance(milliseconds(599'999));
    EXPECT_NE(cache.get(kAlbum), nullptr);
    clock->advance(milliseconds(1));
    EXPECT_EQ(cache.get(kAlbum), nullptr);

    // Another store prunes what has expired, and only that.
    cache.put(kAlbum, album_of(1));
    clock->advance(milliseconds(599'000));
    // At 599,000 ms the first album has a second left, so storing another one must leave it in
    // place.
    cache.put(other, album_of(2));
    EXPECT_NE(cache.get(kAlbum), nullptr);
    clock->advance(milliseconds(1'000));
    // The first album is now exactly 600,000 ms old and this store drops it. A plain get could not
    // show that, since it refuses an expired entry whether or not it is still held; hence the
    // clock is turned back before looking.
    cache.put(other, album_of(2));
    clock->at = clock->at.load() - std::chrono::hours(1);  // back in time: fresh again, had it stayed
    EXPECT_EQ(cache.get(kAlbum), nullptr);
    EXPECT_NE(cache.get(other), nullptr);
}

TEST(CachedAlbums, AClockGoneBackCountsAsFreshAndTwoFormsShareAnEntry) {
    auto clock = std::make_shared<FakeAlbumClock>();
    CachedAlbums cache(clock);
    auto album = album_of(3);
    cache.put(kAlbum, album);
    // That is 83 minutes 20 seconds back, well beyond ten minutes. The entry's age becomes
    // negative, which must count as fresh rather than as a huge age.
    clock->advance(std::chrono::milliseconds(-5'000'000));
    // Surrounding spaces, the case of the host and the other domain all differ from kAlbum, but
    // both links reduce to one api_key, which is what finds the entry.
    const ShareLink same = *ShareLink::parse("  https://DISK.yandex.com/a/" + testing::kAlbumKey + "  ");
    ASSERT_EQ(same.api_key(), kAlbum.api_key());
    EXPECT_EQ(cache.get(same), album);  // the one shared value, not a copy
    // Removing through one form of the link must also remove the album for the other.
    cache.remove(same);
    EXPECT_EQ(cache.get(kAlbum), nullptr);
}

// A loopback album of one frame with an original and a preview.
struct AlbumDownloads : ::testing::Test {
    // The order of these members matters: source is built from web.transport and clock, so both
    // must be declared before it, and it is destroyed before them.
    testing::AlbumWeb web;
    std::shared_ptr<FakeAlbumClock> clock = std::make_shared<FakeAlbumClock>();
    DesktopShareSource source{web.transport, clock, std::make_shared<ImmediateSleeper>()};
    const RemotePath file = *RemotePath::parse("/a.jpg");
    kavelon_log::LogCapture log;

    // The state names two addresses for the one frame. Routes for the files themselves are left to
    // each test, as that is where the answers differ.
    void SetUp() override {
        json resources = {{"f1", frame("f1", "a.jpg",
                                       {{"original", "https://dl.fake.test/orig/a.jpg?sig=1"},
                                        {"xxxlPreview", "https://dl.fake.test/prev/a.jpg?sig=1"}})}};
        web.serve_album(testing::album_state(json::array({"f1"}), true, resources));
    }
    // Answers downloads of the original with the given statuses in turn and repeats the last one:
    // {403, 200} gives 403 once and 200 from then on, while {403} refuses every time. The list
    // must not be empty, because front() is read on each request. The handler outlives this call,
    // so it shares ownership of the list and of the mutex that guards it against concurrent
    // requests.
    void answer_downloads(std::vector<std::uint16_t> statuses) {
        auto left = std::make_shared<std::vector<std::uint16_t>>(std::move(statuses));
        auto mutex = std::make_shared<std::mutex>();
        web.server.route("GET", "/dl/orig/a.jpg", [left, mutex](const kavelon_http_testing::LoggedRequest&) {
            std::lock_guard lock(*mutex);
            const std::uint16_t s = left->front();
            if (left->size() > 1) left->erase(left->begin());
            return ScriptedReply::text(s, s == 200 ? "JPEGDATA" : "no");
        });
    }
    // Counts requests for the album page, so a result served from the cache leaves the number
    // unchanged.
    std::size_t album_reads() const { return web.count("/web/a/" + testing::kAlbumKey); }
    std::size_t warnings() const {
        std::size_t n = 0;
        for (const auto& r : log.records()) n += r.level == kavelon_log::Level::Warn;
        return n;
    }
    bool logged(std::string_view text) const {
        for (const auto& r : log.records()) {
            if (r.message.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(AlbumDownloads, ExpiredSignatureReadsTheAlbumOnceMore) {
    // The first call reads the album, gets 403 for the file, reads the album again for a new
    // address and then gets 200: two album reads in all.
    answer_downloads({403, 200});
    auto got = source.read_file(kAlbum, file);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(std::string(got->begin(), got->end()), "JPEGDATA");
    EXPECT_EQ(album_reads(), 2u);
    EXPECT_TRUE(logged("ссылка устарела (HTTP 403), перечитываю альбом"));
    EXPECT_EQ(warnings(), 1u);  // the 403 itself
}

TEST_F(AlbumDownloads, ExpiredTwiceEndsAfterOneReread) {
    answer_downloads({403});
    auto got = source.read_file(kAlbum, file);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), (ShareAccessError{"Яндекс Диск не отдал файл (403): /a.jpg", false, false}));
    // One read to begin with and one after the first 403. The second 403 ends the call with the
    // file's own error instead of starting another round.
    EXPECT_EQ(album_reads(), 2u);
    EXPECT_TRUE(logged("отказ повторной попытки: подпись ссылки устарела"));
}

TEST_F(AlbumDownloads, ARereadThatFailsGivesTheReadersError) {
    answer_downloads({403});
    // Fills the cache while the page still answers, so that the 404 set next is met by the re-read
    // and not by the first read.
    ASSERT_TRUE(source.ensure_album(kAlbum));
    web.server.route("GET", "/web/a/" + testing::kAlbumKey, ScriptedReply::text(404, "gone"));
    auto got = source.read_file(kAlbum, file);
    ASSERT_FALSE(got);
    // The caller gets the album's error with missing set, not the 403 of the file that led to the
    // re-read.
    EXPECT_EQ(got.error(), (ShareAccessError{"альбом не найден (404)", true, false}));
    // A failed read leaves nothing behind: the next call reads again.
    EXPECT_FALSE(source.ensure_album(kAlbum));
    // The reads are the one that filled the cache, the failed re-read and the failed call just
    // above.
    EXPECT_EQ(album_reads(), 3u);
}

TEST_F(AlbumDownloads, OtherFailuresDoNotReadTheAlbumAgain) {
    struct Case {
        std::uint16_t status;
        bool missing;
        bool throttled;
    };
    // For a download, 404 and 410 both mean a missing file, 429 means throttling and 500 sets
    // neither flag.
    for (const Case c : {Case{404, true, false}, Case{410, true, false}, Case{429, false, true}, Case{500, false, false}}) {
        SCOPED_TRACE(c.status);
        answer_downloads({c.status});
        const std::size_t before = album_reads();
        auto got = source.read_file(kAlbum, file);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(),
                  (ShareAccessError{fmt::format("Яндекс Диск не отдал файл ({}): /a.jpg", c.status), c.missing, c.throttled}));
        // The difference is 1 for the first status and 0 for the others, as the album stays cached
        // through failed downloads. The total of 1 after the loop confirms it.
        EXPECT_LE(album_reads() - before, 1u);  // the first call reads it, no re-read
    }
    EXPECT_EQ(album_reads(), 1u);
}

TEST_F(AlbumDownloads, TransportFailureDoesNotReadTheAlbumAgain) {
    web.server.route("GET", "/dl/orig/a.jpg", [](const kavelon_http_testing::LoggedRequest&) {
        ScriptedReply cut = ScriptedReply::text(200, std::string(1000, 'x'));
        // The reply promises 1000 bytes and the connection closes after 10, so the download fails
        // without an error status that could be judged.
        cut.close_after_bytes = 10;
        return cut;
    });
    auto got = source.read_file(kAlbum, file);
    ASSERT_FALSE(got);
    // A broken connection says nothing about whether the file exists, so it must not be reported
    // as missing.
    EXPECT_FALSE(got.error().missing);
    EXPECT_EQ(album_reads(), 1u);
}

TEST_F(AlbumDownloads, AFileGoneFromTheRereadAlbumIsAbsent) {
    answer_downloads({403});
    ASSERT_TRUE(source.ensure_album(kAlbum));
    // The cached album still lists the file, while the page now gives an empty one. The 403 forces
    // a re-read, which no longer finds the file.
    web.serve_album(testing::album_state(json::array(), true));
    auto original = source.download_album(kAlbum, file, FileKind::Original);
    ASSERT_TRUE(original) << original.error().message;
    // A file that has left the album is a successful result with an empty value, which keeps it
    // apart from a failed download.
    EXPECT_FALSE(*original);
    EXPECT_EQ(album_reads(), 2u);
}

TEST_F(AlbumDownloads, PagesAreCutFromTheCachedAlbum) {
    json resources = json::object();
    json children = json::array();
    for (int i = 0; i < 5; ++i) {
        resources[std::to_string(i)] = frame(std::to_string(i), std::to_string(i) + ".jpg");
        children.push_back(std::to_string(i));
    }
    // Replaces the album from SetUp before the source has read anything, so the first listing
    // already sees five frames.
    web.serve_album(testing::album_state(children, true, resources));
    struct Case {
        std::uint64_t offset, limit;
        std::size_t items;
    };
    // Offset 3 leaves two of the five items; an offset at or past the end gives an empty page and
    // no error. The largest values guard the arithmetic: offset 1 plus the largest limit would
    // wrap to 0 if simply added, yet four items must come back.
    for (const Case c : {Case{0, 1000, 5}, Case{3, 1000, 2}, Case{5, 10, 0}, Case{9, 1, 0},
                         Case{std::numeric_limits<std::uint64_t>::max(), 1, 0}, Case{1, std::numeric_limits<std::uint64_t>::max(), 4}}) {
        auto page = source.list_folder(kAlbum, RemotePath::root(), {c.offset, c.limit});
        ASSERT_TRUE(page) << page.error().message;
        EXPECT_EQ(page->items.size(), c.items) << c.offset;
        EXPECT_EQ(page->total, 5u);
        // Offset and limit come back as asked, even when they lie beyond the album's end.
        EXPECT_EQ(page->offset, c.offset);
        EXPECT_EQ(page->limit, c.limit);
    }
    // All six pages come from a single read of the album.
    EXPECT_EQ(album_reads(), 1u);
    EXPECT_EQ(source.runtimes_built(), 1u);
}

TEST_F(AlbumDownloads, APreviewOfAnUnreadableAlbumIsAbsent) {
    web.server.route("GET", "/web/a/" + testing::kAlbumKey, ScriptedReply::text(500, "down"));
    auto got = source.read_preview(kAlbum, file);
    // Failing to read the album is not an error for a preview: the call succeeds with an empty
    // value.
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
}

// A public folder on the loopback Disk fake.
struct FolderLinks : ::testing::Test {
    kavelon_http_testing::DiskServer disk;
    DesktopShareSource source{disk.transport(), std::make_shared<FakeAlbumClock>(), std::make_shared<ImmediateSleeper>()};
    // A bare public key with no address around it also parses, and is treated as a link to a
    // folder.
    const ShareLink link = *ShareLink::parse("pubKEY");
    kavelon_log::LogCapture log;

    void SetUp() override {
        // The fake keeps the file under /Shared while the link names it /a.jpg, since paths in a
        // link start at the shared folder. The size of 8 matches the body served in the listing
        // test.
        disk.fake().add_file("/Shared/a.jpg", 8, "md5-a");
        disk.fake().share("pubKEY", "/Shared");
    }
    // The public download address of /a.jpg answers `reply`.
    void serve_file(ScriptedReply reply) { disk.server().route("GET", "/dl/public%2FShared%2Fa.jpg", std::move(reply)); }
};

TEST_F(FolderLinks, ListsAndReadsAFolderFile) {
    auto page = source.list_folder(link, RemotePath::root(), {0, 100});
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_EQ(page->items.size(), 1u);
    EXPECT_EQ(page->items[0].name, "a.jpg");
    serve_file(ScriptedReply::text(200, "12345678"));
    auto bytes = source.read_file(link, *RemotePath::parse("/a.jpg"));
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(bytes->size(), 8u);
    // A folder link's preview costs nothing.
    const auto before = disk.server().requests().size();
    auto preview = source.read_preview(link, *RemotePath::parse("/a.jpg"));
    ASSERT_TRUE(preview);
    EXPECT_FALSE(*preview);
    // An unchanged request count proves that the empty preview was decided without asking the
    // server.
    EXPECT_EQ(disk.server().requests().size(), before);
}

// Listing and downloading treat 410 differently: here it leaves missing unset, whereas a file
// download answered with 410 counts as missing.
TEST_F(FolderLinks, ListingFailuresSetMissingOnlyFor404) {
    for (const auto& [status, missing, throttled] :
         {std::tuple{404, true, false}, std::tuple{410, false, false}, std::tuple{429, false, true}}) {
        const std::uint16_t code = static_cast<std::uint16_t>(status);
        const std::string body = "{\"error\":\"E\",\"message\":\"m\"}";
        // A retried status is answered on every attempt.
        const std::size_t attempts = kavelon_http::is_retryable_status(code) ? 3 : 1;
        // The vector holds one answer for each attempt: three for a status that is retried, one
        // for a status that is final.
        disk.fake().script("GET", "/public/resources", std::vector(attempts, kavelon_http_testing::FakeAnswer{code, {}, body}));
        auto page = source.list_folder(link, RemotePath::root(), {0, 100});
        ASSERT_FALSE(page) << status;
        EXPECT_EQ(page.error().missing, missing) << status;
        EXPECT_EQ(page.error().throttled, throttled) << status;
    }
}

TEST_F(FolderLinks, FileAnswersAndTheCap) {
    struct Case {
        ScriptedReply reply;
        std::string message;
        bool missing, throttled;
    };
    ScriptedReply huge = ScriptedReply::text(200, "x");
    // The body is a single byte, but the declared length is one above the limit, 268435456 + 1 =
    // 268435457. The refusal must therefore rest on the declared length, with no need to send that
    // much data.
    huge.declared_length = kavelon_http::MAX_MEDIA_BYTES + 1;
    const Case cases[] = {
        {ScriptedReply::text(410, ""), "Яндекс Диск не отдал файл (410): /a.jpg", true, false},
        {ScriptedReply::text(429, ""), "Яндекс Диск не отдал файл (429): /a.jpg", false, true},
        {huge, "файл объёмом 268435457 байт превышает лимит 268435456 байт", false, false},
    };
    for (const Case& c : cases) {
        serve_file(c.reply);
        auto bytes = source.read_file(link, *RemotePath::parse("/a.jpg"));
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), (ShareAccessError{c.message, c.missing, c.throttled}));
    }
}

TEST(DesktopShareSource, FileLinksAndAMissingClientAreRefused) {
    // The constructor takes a null transport; the refusal comes from the calls, for folder and
    // album links alike.
    DesktopShareSource none(nullptr, std::make_shared<FakeAlbumClock>(), std::make_shared<ImmediateSleeper>());
    const ShareLink folder = *ShareLink::parse("pubKEY");
    const ShareLink file = *ShareLink::parse("https://disk.yandex.ru/i/FileKey1");
    // Makes sure the link is of the kind under test, or the refusals below could have another
    // cause.
    ASSERT_EQ(file.kind, kavelon_domain::ShareKind::File);
    const ShareAccessError no_client{"нет HTTP-клиента Яндекс Диска", false, false};
    EXPECT_EQ(none.list_folder(folder, RemotePath::root(), {}).error(), no_client);
    EXPECT_EQ(none.read_file(folder, *RemotePath::parse("/a.jpg")).error(), no_client);
    EXPECT_EQ(none.list_folder(kAlbum, RemotePath::root(), {}).error(), no_client);
    EXPECT_EQ(none.read_file(kAlbum, *RemotePath::parse("/a.jpg")).error(), no_client);
    // Even with no client a preview gives an empty value and not an error, as it does for an
    // unreadable album.
    EXPECT_FALSE(*none.read_preview(folder, *RemotePath::parse("/a.jpg")));

    // A working server is used here so that its empty request log can show that file links are
    // refused before any network call.
    kavelon_http_testing::DiskServer disk;
    DesktopShareSource source(disk.transport(), std::make_shared<FakeAlbumClock>(), std::make_shared<ImmediateSleeper>());
    const ShareAccessError single{
        "операция недоступна для этого источника: ссылка ведёт на отдельный файл, а не на папку", false, false};
    EXPECT_EQ(source.list_folder(file, RemotePath::root(), {}).error(), single);
    EXPECT_EQ(source.read_file(file, *RemotePath::parse("/a.jpg")).error(), single);
    EXPECT_TRUE(disk.server().requests().empty());
}

TEST(DesktopShareSource, ConcurrentFirstCallsBuildOneRuntime) {
    kavelon_http_testing::DiskServer disk;
    disk.fake().add_file("/Shared/a.jpg", 8, "md5-a");
    disk.fake().share("pubKEY", "/Shared");
    DesktopShareSource source(disk.transport(), std::make_shared<FakeAlbumClock>(), std::make_shared<ImmediateSleeper>());
    const ShareLink link = *ShareLink::parse("pubKEY");
    // Holds the four threads until all have arrived, so that their first calls overlap and compete
    // to build the runtime.
    std::barrier start(4);
    std::vector<std::thread> threads;
    std::atomic<int> listed{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // has_value() adds 1 for each success, and the atomic counter lets the threads add
            // without a lock.
            listed += source.list_folder(link, RemotePath::root(), {0, 10}).has_value();
        });
    }
    // The counters are read after every thread has ended; the source and the barrier, captured by
    // reference, must live until then.
    for (auto& t : threads) t.join();
    EXPECT_EQ(listed.load(), 4);
    EXPECT_EQ(source.runtimes_built(), 1u);
}

// Three paths that could log something are run in turn: an expired address followed by a re-read,
// a preview and a missing file. The errors returned to the caller do name the file, so this rule
// concerns the log records and not those messages.
TEST_F(AlbumDownloads, NoRecordCarriesTheKeyAPathOrAnAddress) {
    answer_downloads({403, 200});
    ASSERT_TRUE(source.read_file(kAlbum, file));
    web.server.route("GET", "/dl/prev/a.jpg", ScriptedReply::text(200, "PREVIEW"));
    ASSERT_TRUE(source.read_preview(kAlbum, file));
    answer_downloads({404});
    ASSERT_FALSE(source.read_file(kAlbum, file));
    // Without any record the loop below would pass without having checked anything.
    ASSERT_FALSE(log.records().empty());
    for (const auto& r : log.records()) {
        EXPECT_EQ(r.message.find(testing::kAlbumKey), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find("a.jpg"), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find("https://"), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find("sig="), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace kavelon_desktop
