/*
 * Drives gallery load sessions and compares the messages they send as short words. The fixture's
 * tests run real session and worker threads on temporary folders, and refuse chosen thread starts
 * to see what is left working. The request tests use a session with no thread behind it and read
 * its queue themselves, so what is queued, refused or dropped does not depend on timing.
 */
#include "kavelon_preview/load_session.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "image_files.hpp"
#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "support.hpp"

namespace preview_test {
namespace {

using kavelon_base::RecvError;

// A message as a short word: S<count>, B<done>/<total>, G<items>, D, E:<text>,
// T<id>, F<id>.
std::string word(const LoadMessage& m) {
    // A new message type needs a branch here, or the lambda would end without returning a string.
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, LoadMessage::Scanned>) return "S" + std::to_string(v.count);
            if constexpr (std::is_same_v<V, LoadMessage::Building>) {
                return "B" + std::to_string(v.done) + "/" + std::to_string(v.total);
            }
            if constexpr (std::is_same_v<V, LoadMessage::Gallery>) return "G" + std::to_string(v.gallery->items.size());
            // A notice changes the word, so a plain "D" also shows that the load ended without
            // one.
            if constexpr (std::is_same_v<V, LoadMessage::Done>) return v.notice ? "D:" + v.notice->str() : "D";
            if constexpr (std::is_same_v<V, LoadMessage::Error>) return "E:" + v.text.str();
            if constexpr (std::is_same_v<V, LoadMessage::Thumbnail>) return "T" + v.id.text();
            if constexpr (std::is_same_v<V, LoadMessage::ThumbnailFailed>) return "F" + v.id.text();
        },
        m.value);
}

// Words until Done or a closed channel ("closed" is appended then).
std::vector<std::string> words_until_done(GalleryLoadSession& session) {
    std::vector<std::string> out;
    while (true) {
        // The time limit turns a stuck session into the word "timeout" instead of a hung test.
        auto m = session.receiver().recv_for(std::chrono::seconds(20));
        if (!m) {
            out.push_back(m.error() == RecvError::Disconnected ? "closed" : "timeout");
            return out;
        }
        out.push_back(word(*m));
        // Tested by type, since the word for Done varies with its notice.
        if (std::holds_alternative<LoadMessage::Done>(m->value)) return out;
    }
}

// Scan counts come at 1 and at multiples of 64, then once more as the total, even when that
// repeats the last one. Build progress comes at the same counts and at the last photo, without a
// repeat. So 64 photos give S1, S64, S64, B1/64, B64/64, G64, D; 65 give S1, S64, S65, B1/65,
// B64/65, B65/65, G65, D; and none give S0, G0, D.
std::vector<std::string> expected_local(std::size_t photos) {
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= photos; ++n) {
        if (n == 1 || n % 64 == 0) out.push_back("S" + std::to_string(n));
    }
    out.push_back("S" + std::to_string(photos));
    for (std::size_t n = 1; n <= photos; ++n) {
        if (n == 1 || n % 64 == 0 || n == photos) out.push_back("B" + std::to_string(n) + "/" + std::to_string(photos));
    }
    out.push_back("G" + std::to_string(photos));
    out.push_back("D");
    return out;
}

class LoadSessionTest : public ::testing::Test {
protected:
    // Error texts are translated, and the expected words are in English.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    GalleryLoadSession load(const fs::path& folder, ThumbnailSettings settings = {}) {
        return loader::spawn_load(folder, folder, {}, repainter, std::move(settings));
    }

    kavelon_base::TempDir dir;
    std::shared_ptr<CountingRepainter> repainter = std::make_shared<CountingRepainter>();
};

TEST_F(LoadSessionTest, LocalMessagesFollowTheThrottledOrder) {
    const auto jpeg = jpeg_bytes(8, 8);
    // An empty folder, a total right on the 64 step and one just past it.
    for (std::size_t photos : {0u, 64u, 65u}) {
        SCOPED_TRACE(photos);
        const fs::path folder = dir / std::to_string(photos);
        fs::create_directories(folder);
        for (std::size_t i = 0; i < photos; ++i) write_file(folder / ("p" + std::to_string(i) + ".jpg"), jpeg);
        // Must not be counted: the expected words know only the photos.
        write_text(folder / "notes.txt", "not a photo");
        auto session = load(folder);
        EXPECT_EQ(words_until_done(session), expected_local(photos));
    }
    EXPECT_GT(repainter->count.load(), 0);
}

TEST_F(LoadSessionTest, UnreadableFolderGivesOneErrorAndClosesTheChannel) {
    auto session = load(dir / "missing");
    const auto words = words_until_done(session);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_TRUE(words[0].starts_with("E:Failed to read the folder: ")) << words[0];
    // After an error the channel closes without a Done.
    EXPECT_EQ(words[1], "closed");
}

TEST_F(LoadSessionTest, CancelDuringTheBuildSendsNoGalleryAndStartsNoWorker) {
    // Photos without capture data are read whole while the gallery is built,
    // which keeps the build busy long after its first progress message:
    // more of them than the readers that read ahead of the build.
    for (int i = 0; i < 48; ++i) {
        const fs::path p = dir / ("big" + std::to_string(i) + ".jpg");
        const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the size to 60 MiB without writing data, so the 48 files are quick to make but long
        // to read.
        ASSERT_EQ(::ftruncate(fd, 60 << 20), 0);
        ::close(fd);
    }
    auto session = load(dir.path());
    std::vector<std::string> words;
    while (true) {
        auto m = session.receiver().recv_for(std::chrono::seconds(20));
        ASSERT_TRUE(m.has_value());
        words.push_back(word(*m));
        // The first progress message proves that the scan is over and the build has begun, so the
        // cancel below lands in the build.
        if (words.back().starts_with("B")) break;
    }
    session.cancel()->store(true);
    // Progress sent before the cancel was noticed may still arrive, so the channel is drained
    // until it closes.
    while (true) {
        auto m = session.receiver().recv_for(std::chrono::seconds(20));
        if (!m) {
            // Workers would hold the channel open while the session lives.
            EXPECT_EQ(m.error(), RecvError::Disconnected);
            break;
        }
        words.push_back(word(*m));
    }
    for (const auto& w : words) EXPECT_FALSE(w.starts_with("G") || w.starts_with("D")) << w;
}

TEST_F(LoadSessionTest, RefusedSessionThreadClosesTheChannelWithoutResult) {
    // The first thread to start is the session's own, so nothing is left to send a message.
    kavelon_base::worker::testing::refuse_next_spawns(1);
    auto session = load(dir.path());
    auto m = session.receiver().recv_for(std::chrono::seconds(5));
    ASSERT_FALSE(m.has_value());
    // Disconnected, not a timeout: a reader learns at once that nothing will come.
    EXPECT_EQ(m.error(), RecvError::Disconnected);
}

TEST_F(LoadSessionTest, RefusedWorkerLeavesTheOthersServing) {
    write_jpeg(dir / "a.jpg", 40, 30);
    write_jpeg(dir / "b.jpg", 30, 40);
    kavelon_log::LogCapture logs;
    // The session's own thread starts; the first of its workers is refused.
    kavelon_base::worker::testing::refuse_next_spawns(1, 1);
    auto session = load(dir.path());
    // Reading up to Done leaves only thumbnail messages to come, so two receives are enough below.
    ASSERT_EQ(words_until_done(session).back(), "D");
    // One worker is refused, so at least two must be planned for one to remain. This holds when
    // the processor count is two or more, or unknown.
    ASSERT_GE(loader::thumbnail_worker_count(kavelon_base::worker::available_parallelism()), 2u);
    session.request_thumbnail(PhotoId("a"), dir / "a.jpg");
    session.request_thumbnail(PhotoId("b"), dir / "b.jpg");
    // A set, because several workers may finish in either order.
    std::set<std::string> got;
    for (int i = 0; i < 2; ++i) {
        auto m = session.receiver().recv_for(std::chrono::seconds(20));
        ASSERT_TRUE(m.has_value());
        got.insert(word(*m));
    }
    EXPECT_EQ(got, (std::set<std::string>{"Ta", "Tb"}));
    // The session logs the shortfall once its workers are started, which
    // may be after both thumbnails came.
    const auto warned = [&] {
        for (const auto& r : logs.records()) {
            if (r.target == "load" && r.level == kavelon_log::Level::Warn) return true;
        }
        return false;
    };
    // Waits up to 10 seconds, 2000 steps of 5 ms, and stops at the first warning.
    for (int i = 0; i < 2000 && !warned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(warned());
}

TEST(ThumbnailWorkerCount, FollowsTheProcessorsUpToFour) {
    const struct {
        // An unknown count and a count of zero both give two workers, more than a single known
        // processor does.
        std::optional<std::size_t> processors;
        std::size_t workers;
    } cases[] = {{8, 4}, {4, 4}, {2, 2}, {1, 1}, {std::nullopt, 2}, {0, 2}};
    for (const auto& c : cases) EXPECT_EQ(loader::thumbnail_worker_count(c.processors), c.workers);
}

// A session whose channels the test holds, with no thread behind it.
struct BareSession {
    BareSession() {
        // The sender ends with this constructor, so the message channel has no sender; these tests
        // use only the request queue.
        auto [tx, rx] = kavelon_base::bounded_channel<LoadMessage>(LOAD_CHANNEL_CAPACITY);
        auto [req_tx, req_rx] = kavelon_base::bounded_channel<ThumbnailRequest>(THUMBNAIL_QUEUE_CAPACITY);
        // Keeping the receiver holds the request queue open, and nothing but the test takes from
        // it.
        requests.emplace(std::move(req_rx));
        session.emplace(std::move(rx), std::move(req_tx), std::make_shared<std::atomic<bool>>(false),
                        kavelon_base::Worker(), false);
    }
    std::optional<kavelon_base::Receiver<ThumbnailRequest>> requests;
    std::optional<GalleryLoadSession> session;
};

TEST(RequestThumbnail, QueuesOncePerPhotoAndForgetsWhatAFullQueueRefuses) {
    BareSession bare;
    GalleryLoadSession& session = *bare.session;
    session.request_thumbnail(PhotoId("p0"), "/x/p0.jpg");
    session.request_thumbnail(PhotoId("p0"), "/x/p0.jpg");
    // p0 to p31 fill the 32 places, the repeated p0 having taken none, and p32 finds the queue
    // full.
    for (int i = 1; i < 33; ++i) session.request_thumbnail(PhotoId("p" + std::to_string(i)), "/x/p.jpg");
    EXPECT_TRUE(session.in_flight(PhotoId("p31")));
    EXPECT_FALSE(session.in_flight(PhotoId("p32"))) << "the 33rd request is refused and forgotten";

    // Taking p0 frees the one place that p32 gets below.
    auto first = bare.requests->try_recv();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, PhotoId("p0"));
    session.request_thumbnail(PhotoId("p32"), "/x/p32.jpg");
    EXPECT_TRUE(session.in_flight(PhotoId("p32"))) << "accepted once there is room";
    int queued = 0;
    while (bare.requests->try_recv()) ++queued;
    EXPECT_EQ(queued, 32) << "p1 to p32 wait, each once";
}

TEST(RequestThumbnail, AForgottenPhotoIsQueuedAgain) {
    BareSession bare;
    GalleryLoadSession& session = *bare.session;
    session.request_thumbnail(PhotoId("a"), "/x/a.jpg");
    // This clears the in-flight mark but does not withdraw the request already queued, hence two
    // in the queue at the end.
    session.forget_thumbnail(PhotoId("a"));
    EXPECT_FALSE(session.in_flight(PhotoId("a")));
    session.request_thumbnail(PhotoId("a"), "/x/a.jpg");
    // Ignored, as the photo is in flight again.
    session.request_thumbnail(PhotoId("a"), "/x/a.jpg");
    int queued = 0;
    while (bare.requests->try_recv()) ++queued;
    EXPECT_EQ(queued, 2) << "once before and once after it was forgotten";
}

// The cells of one prefix share a path; only their ids tell them apart.
std::vector<ThumbnailRequest> cells(const std::string& prefix, int count) {
    std::vector<ThumbnailRequest> out;
    for (int i = 0; i < count; ++i)
        out.push_back({PhotoId(prefix + std::to_string(i)), "/x/" + prefix + ".jpg"});
    return out;
}

// Paging faster than thumbnails are made: a frame's cells replace what
// still waits for cells that scrolled away, so the screen the view stops
// on is made first, in drawing order, and a page seen again is asked for
// again.
TEST(RequestThumbnails, CellsThatScrolledAwayAreDroppedAndTheLastScreenComesFirst) {
    BareSession bare;
    GalleryLoadSession& session = *bare.session;
    // a0 to a31 are queued; a32 to a39 find no room.
    session.request_thumbnails(cells("a", 40));
    EXPECT_TRUE(session.in_flight(PhotoId("a31")));
    EXPECT_FALSE(session.in_flight(PhotoId("a32"))) << "the full queue refused it";

    // No a cell is in this frame, so all 32 waiting ones make room for b0 to b31.
    session.request_thumbnails(cells("b", 40));
    EXPECT_FALSE(session.in_flight(PhotoId("a0"))) << "dropped and forgotten";
    std::vector<std::string> waiting;
    while (auto r = bare.requests->try_recv()) waiting.push_back(r->id.text());
    ASSERT_EQ(waiting.size(), THUMBNAIL_QUEUE_CAPACITY);
    for (std::size_t i = 0; i < waiting.size(); ++i) EXPECT_EQ(waiting[i], "b" + std::to_string(i));

    // b0 to b31 are with the workers now; the page is left and seen again.
    session.request_thumbnails(cells("a", 2));
    // a0 and a1 still wait and are dropped. b0 to b31 were taken from the queue but are still in
    // flight, so they are not queued twice, and only b32 and b33 are new.
    session.request_thumbnails(cells("b", 34));
    EXPECT_FALSE(session.in_flight(PhotoId("a1")));
    waiting.clear();
    while (auto r = bare.requests->try_recv()) waiting.push_back(r->id.text());
    EXPECT_EQ(waiting, (std::vector<std::string>{"b32", "b33"})) << "taken requests stay with their workers";
}

TEST(RequestThumbnail, CancelledSessionQueuesNothing) {
    BareSession bare;
    bare.session->cancel()->store(true);
    bare.session->request_thumbnail(PhotoId("a"), "/a.jpg");
    // No mark may stay behind, since a request that was never queued gets no answer to remove it.
    EXPECT_FALSE(bare.session->in_flight(PhotoId("a")));
}

}  // namespace
}  // namespace preview_test
