// A browser on the transfer page never acknowledges: what it was sent whole
// counts as delivered, while a device that acknowledges is counted by its
// acknowledgements alone.

#include <gtest/gtest.h>

#include "lan_server.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::LanServer;
using testing::RawClient;
using testing::Reply;
using testing::entry;
using kavelon_base::shell_quoted;
using St = DeliveryStatus;

std::vector<ManifestEntry> photos() {
    return {entry("a1", "IMG_0001.JPG", 300'000), entry("b2", "b 2.png", 100, "image/png"),
            entry("c3", "c.jpg", 5000), entry("z0", "empty.jpg", 0)};
}

LanServer::Options reading(bool on_disk) {
    return LanServer::options([on_disk](auto& o) { o.on_disk = on_disk; });
}

// Pairs as a browser would from the pairing link and reads the access
// token out of the page's script.
std::string pair_from_page(LanServer& s) {
    const Reply page = s.curl("-H 'Accept: text/html'", "/pair?token=" + s.session->pairing_token());
    const std::string mark = "const TOKEN = \"";
    const auto at = page.body.find(mark);
    if (page.status != 200 || at == std::string::npos) return "";
    const auto start = at + mark.size();
    return page.body.substr(start, page.body.find('"', start) - start);
}

St status(LanServer& s, const std::string& id) { return s.session->queue_lock()->get(id)->status; }

// The status once it is `want`, or the last one after a generous wait: the
// server counts a download just after its last byte left.
St status_when(LanServer& s, const std::string& id, St want) {
    testing::eventually([&] { return status(s, id) == want; }, 10s);
    return status(s, id);
}

TEST(LanWholeSends, ThePageCountsWholeDownloadsOfFilesTheShareAndTheZip) {
    for (const bool on_disk : {false, true}) {
        SCOPED_TRACE(on_disk ? "files on disk" : "objects in memory");
        LanServer s(photos(), reading(on_disk));
        s.token = pair_from_page(s);
        ASSERT_FALSE(s.token.empty());
        EXPECT_EQ(s.curl(s.bearer() + "-H 'Range: bytes=0-99'", "/files/a1").status, 206);
        EXPECT_EQ(s.curl(s.bearer() + "-I", "/files/b2").status, 200);
        EXPECT_EQ(status(s, "a1"), St::Transferring);
        EXPECT_EQ(status(s, "b2"), St::Ready);

        const Reply whole = s.curl(s.bearer(), "/files/a1");
        ASSERT_EQ(whole.status, 200);
        EXPECT_EQ(status_when(s, "a1", St::Delivered), St::Delivered);
        EXPECT_EQ(s.session->view(*s.clock).delivered, 1u);
        // Saved again from the page: still there.
        const Reply again = s.curl(s.bearer(), "/files/a1");
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, whole.body);

        EXPECT_EQ(s.curl("-u x:" + shell_quoted(s.session->webdav_password()), "/dav/b%202.png").status, 200);
        EXPECT_EQ(status_when(s, "b2", St::Delivered), St::Delivered);
        EXPECT_EQ(status(s, "c3"), St::Ready);

        ASSERT_EQ(s.curl(s.bearer(), "/zip").status, 200);
        EXPECT_EQ(status_when(s, "c3", St::Delivered), St::Delivered);
        const SessionView view = s.session->view(*s.clock);
        EXPECT_EQ(view.delivered, 4u);
        EXPECT_EQ(view.status, SessionStatusView::Completed);
        EXPECT_EQ(s.session->metrics().attempts, 4u);
    }
}

TEST(LanWholeSends, ADeviceThatAcknowledgesIsCountedByItsAcknowledgementsOnly) {
    LanServer s(photos(), reading(true));
    const Reply paired = s.curl("", "/pair?token=" + s.session->pairing_token() + "&device=Pixel");
    ASSERT_EQ(paired.status, 200);
    s.token = paired.body.substr(17, paired.body.find('"', 17) - 17);  // {"access_token":"...
    ASSERT_EQ(s.curl(s.bearer(), "/files/a1").status, 200);
    ASSERT_EQ(s.curl(s.bearer(), "/zip").status, 200);
    EXPECT_EQ(status(s, "a1"), St::Transferring);
    EXPECT_EQ(status(s, "b2"), St::Ready);
    EXPECT_EQ(s.curl(s.bearer() + "-H 'Content-Type: application/json' --data-binary '{\"id\":\"a1\"}'", "/ack").status,
              204);
    EXPECT_EQ(status(s, "a1"), St::Delivered);
    EXPECT_EQ(s.curl(s.bearer(), "/files/a1").status, 404);
}

TEST(LanWholeSends, ADownloadCutShortIsNotCounted) {
    for (const bool on_disk : {false, true}) {
        SCOPED_TRACE(on_disk ? "files on disk" : "objects in memory");
        LanServer s({entry("big", "big.mov", 48u << 20)}, LanServer::options([on_disk](auto& o) {
                        o.on_disk = on_disk;
                        o.limits.max_parallel = 1;
                    }));
        s.token = pair_from_page(s);
        {
            RawClient gone(s.server->local_addr().port());
            ASSERT_TRUE(gone.send(testing::get_request("/files/big", s.token)));
            // Only the head is read, so the client's buffers stay small and
            // most of the body is still to send when it goes.
            const std::string got = gone.read_head(5s);
            EXPECT_TRUE(got.starts_with("HTTP/1.1 200 ")) << got.size();
        }
        // The server has given up on the body once the only slot is free.
        testing::eventually([&] { return s.curl(s.bearer() + "-H 'Range: bytes=0-0'", "/files/big").status == 206; },
                            10s);
        EXPECT_EQ(status(s, "big"), St::Transferring);
    }
}

}  // namespace
}  // namespace kavelon_delivery
