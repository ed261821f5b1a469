/*
 * Runs remote gallery sessions against a FakeDisk and checks the messages they send. A test sets
 * up the listing or the failure first, then starts a session with folder() or stream(), and
 * drain_until_done gathers its messages into an Outcome. Notices and errors are compared word for
 * word, so the fixture fixes the language for each test.
 */
#include <gtest/gtest.h>

#include "fake_disk.hpp"
#include "kavelon_base/log_capture.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_preview/load_session.hpp"
#include "support.hpp"

namespace preview_test {
namespace {

// What a session told before it ended. The optionals stay empty when their message never came, and
// scanned keeps every count in order of arrival.
struct Outcome {
    std::vector<std::uint64_t> scanned;
    std::optional<std::size_t> gallery;
    std::optional<LoadMessage::Done> done;
    std::optional<std::string> error;
    bool closed = false;
};

// Ends at Done or when a receive comes back empty. An Error does not end the loop, so a failed
// session shows up as error and closed both set, with done empty.
Outcome drain_until_done(GalleryLoadSession& session) {
    Outcome out;
    while (true) {
        auto m = session.receiver().recv_for(std::chrono::seconds(30));
        if (!m) {
            out.closed = true;
            return out;
        }
        if (auto* s = std::get_if<LoadMessage::Scanned>(&m->value)) out.scanned.push_back(s->count);
        if (auto* g = std::get_if<LoadMessage::Gallery>(&m->value)) out.gallery = g->gallery->items.size();
        if (auto* e = std::get_if<LoadMessage::Error>(&m->value)) out.error = e->text.str();
        if (auto* d = std::get_if<LoadMessage::Done>(&m->value)) {
            out.done = std::move(*d);
            return out;
        }
    }
}

class RemoteSessionTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    GalleryLoadSession folder() {
        return loader::spawn_remote_folder(disk, kavelon_domain::YandexDiskSource{}, *RemotePath::parse("/photos"), {},
                                           repainter, {});
    }
    GalleryLoadSession stream() {
        return loader::spawn_remote_stream(disk, kavelon_domain::YandexDiskSource{}, {}, repainter, {});
    }

    // folder() and stream() read this pointer when called, so a test can put in a fresh disk for
    // each case as long as it does so before starting the session.
    std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
    std::shared_ptr<CountingRepainter> repainter = std::make_shared<CountingRepainter>();
};

// Even an empty listing reports its count twice and still sends a gallery and Done, so a receiver
// is not left waiting.
TEST_F(RemoteSessionTest, EmptyFirstPageGivesAnEmptyGallery) {
    auto session = folder();
    const Outcome out = drain_until_done(session);
    EXPECT_EQ(out.scanned, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(out.gallery, 0u);
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(out.done->notice);
    EXPECT_FALSE(session.is_stream());
}

TEST_F(RemoteSessionTest, ShortLastPageEndsTheListingWithoutNotice) {
    // Two full pages of 1000 photos and a last page of 5, hence 2005.
    disk->set_listing(2, 5);
    auto session = stream();
    const Outcome out = drain_until_done(session);
    EXPECT_EQ(out.scanned.back(), 2005u);
    EXPECT_EQ(out.gallery, 2005u);
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(out.done->notice);
    EXPECT_TRUE(session.is_stream());
}

TEST_F(RemoteSessionTest, TheFirstPageIsToldBeforeTheRestIsRead) {
    for (const bool is_stream : {false, true}) {
        SCOPED_TRACE(is_stream);
        disk = std::make_shared<FakeDisk>();
        disk->set_listing(2, 5);
        auto session = is_stream ? stream() : folder();
        const Outcome out = drain_until_done(session);
        // The second page brings the total to 2000, but that count is held back, so 1000 is
        // followed directly by 2005.
        EXPECT_EQ(out.scanned, (std::vector<std::uint64_t>{1000, 2005})) << "later pages stay throttled";
    }
}

// A folder stops after 40 pages and a stream after 100. The disk offers five full pages more than
// that: a folder sees 45 pages and keeps 40 x 1000 = 40000 photos.
TEST_F(RemoteSessionTest, CappedListingKeepsThePagesReadAndSaysSo) {
    const struct {
        bool is_stream;
        std::size_t cap;
    } cases[] = {{false, 40}, {true, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        disk = std::make_shared<FakeDisk>();
        disk->set_listing(c.cap + 5, 0);
        // In place before the session starts, so that a warning from any point of the listing is
        // caught.
        kavelon_log::LogCapture logs;
        auto session = c.is_stream ? stream() : folder();
        const Outcome out = drain_until_done(session);
        const std::uint64_t kept = c.cap * 1000;
        EXPECT_EQ(out.scanned.back(), kept);
        EXPECT_EQ(out.gallery, kept);
        // The count is exact: the page after the cap is not even asked for.
        EXPECT_EQ(disk->pages_read, static_cast<int>(c.cap));
        ASSERT_TRUE(out.done && out.done->notice);
        EXPECT_EQ(*out.done->notice, "Only the first " + i18n::format_int(static_cast<std::int64_t>(kept)) +
                                         " photos are shown: the listing stops after " + std::to_string(c.cap) +
                                         " pages.");
        bool warned = false;
        for (const auto& r : logs.records()) warned |= r.level == kavelon_log::Level::Warn && r.target == "load";
        EXPECT_TRUE(warned);
    }
}

// Streams and folders put different words before the same cause, and the disk's own text follows
// unchanged whatever the interface language. The channel closes after the error without a Done.
TEST_F(RemoteSessionTest, ListingFailuresUseTheirKindsText) {
    disk->failure = "сеть недоступна";
    {
        auto session = stream();
        const Outcome out = drain_until_done(session);
        EXPECT_EQ(out.error, "Failed to list the photos on Disk: сеть недоступна");
        EXPECT_TRUE(out.closed);
        EXPECT_FALSE(out.done);
    }
    {
        auto session = folder();
        const Outcome out = drain_until_done(session);
        EXPECT_EQ(out.error, "Failed to read the folder: сеть недоступна");
        EXPECT_TRUE(out.closed);
    }
}

}  // namespace
}  // namespace preview_test
