// Download slots, the request gate, time-outs and clients that misbehave.

#include <gtest/gtest.h>

#include <poll.h>

#include <future>

#include "lan_server.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::LanServer;
using testing::RangeReader;
using testing::RawClient;
using testing::Reply;
using testing::entry;
using testing::eventually;
using testing::get_request;
using kavelon_base::shell_quoted;
using Behaviour = RangeReader::Behaviour;

// A curl run on its own thread with its own files.
std::future<kavelon_base::ToolResult> curl_async(LanServer& s, const std::string& args, const std::string& path,
                                                 const std::string& tag) {
    // The file is named after the tag because LanServer::curl removes and rewrites "head" and
    // "body" in the same folder. A download still running keeps its bytes while the test makes
    // further curl calls.
    const auto out = s.dir.path() / tag;
    const std::string cmd = "curl -s -S --max-time 30 -o " + shell_quoted(out) + " -w ' %{http_code} %{size_download}' " +
                            args + " " + shell_quoted(s.base + path);
    // The command is captured by value, since the thread outlives this call's locals. The future's
    // destructor waits for curl to end, so a caller that returns early can still block for up to
    // the 30 s limit above.
    return std::async(std::launch::async, [cmd] { return kavelon_base::run_tool(cmd); });
}

// For JSON error replies only, as a file download would fail the content type check. The other
// headers must be present, but their values are not compared.
void expect_security_headers(const Reply& r) {
    for (const char* h : {"content-security-policy", "x-content-type-options", "referrer-policy", "x-frame-options",
                          "cache-control"}) {
        EXPECT_TRUE(r.header(h)) << h << "\n" << r.head;
    }
    EXPECT_EQ(r.header("content-type"), "application/json");
}

TEST(LanLimits, AFifthDownloadIsBusyWhileHeadStillAnswers) {
    LanServer s({entry("slow", "slow.jpg", 64 * 4096), entry("b", "b.jpg", 10)});
    // 64 blocks at 100 ms each keep a download running for at least 6.4 s, so the four slots stay
    // taken while the requests below are made.
    s.reader->set_behaviour("slow", Behaviour::stalling(0ms, 100ms));
    s.pair();
    std::vector<std::unique_ptr<RawClient>> four;
    for (int i = 0; i < 4; ++i) {
        four.push_back(std::make_unique<RawClient>(s.server->local_addr().port()));
        ASSERT_TRUE(four.back()->send(get_request("/files/slow", s.token)));
    }
    // A request that was sent may not have reached the reader yet. Waiting for four live streams
    // makes sure the next download really is the fifth.
    ASSERT_TRUE(eventually([&] { return s.reader->live_streams() == 4; }, 5s));
    const Reply fifth = s.curl(s.bearer(), "/files/b");
    EXPECT_EQ(fifth.status, 429);
    expect_security_headers(fifth);
    EXPECT_EQ(s.curl(s.bearer(), "/zip").status, 429);
    // HEAD requests must succeed while the four downloads still run, which shows that they need no
    // download slot.
    EXPECT_EQ(s.curl(s.bearer() + "-I", "/files/b").status, 200);
    EXPECT_EQ(s.curl(s.bearer() + "-I", "/zip").status, 200);
    // Destroying the clients closes their sockets. The server notices this in its own time, so the
    // next check polls instead of expecting a free slot at once.
    four.clear();
    EXPECT_TRUE(eventually([&] { return s.curl(s.bearer(), "/files/b").status == 200; }, 5s));
}

TEST(LanLimits, AStalledOpenHoldsTheOnlyRequestPermit) {
    LanServer s({entry("a", "a.jpg", 100)}, LanServer::options([](auto& o) { o.limits.max_requests = 1; }));
    // Only the open is delayed, for 1.5 s. During that time the request has no answer yet and
    // keeps the single permit.
    s.reader->set_behaviour("a", Behaviour::stalling(1500ms));
    s.pair();
    RawClient c(s.server->local_addr().port());
    ASSERT_TRUE(c.send(get_request("/files/a", s.token)));
    // The reader counts an open before it sleeps, so a count of 1 means the request is already
    // inside the stalled open.
    ASSERT_TRUE(eventually([&] { return s.reader->opens() == 1; }, 2s));
    const auto before = std::chrono::steady_clock::now();
    const Reply busy = s.curl("", "/healthz");
    EXPECT_EQ(busy.status, 429);
    // An answer in under 1 s shows that the second request was turned away at once and did not
    // queue for the rest of the 1.5 s stall.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    expect_security_headers(busy);
    EXPECT_TRUE(eventually([&] { return s.curl("", "/healthz").status == 200; }, 5s));
}

TEST(LanLimits, AnOpenPastTheRequestTimeoutAnswers408AndGivesTheSlotBack) {
    LanServer s({entry("a", "a.jpg", 100)}, LanServer::options([](auto& o) {
                    o.server.request_timeout = 300ms;
                    // With a single slot, one that was not given back would turn the later
                    // download into a 429 instead of a 200.
                    o.limits.max_parallel = 1;
                }));
    s.reader->set_behaviour("a", Behaviour::stalling(1000ms));
    s.pair();
    const Reply r = s.curl(s.bearer(), "/files/a");
    EXPECT_EQ(r.status, 408);
    EXPECT_EQ(r.body, R"({"error":"delivery server error: timeout"})");
    expect_security_headers(r);
    // A default behaviour has no delay. Without this reset each retry would also run into the 300
    // ms limit. The open that is still asleep works on its own copy and is not shortened.
    s.reader->set_behaviour("a", Behaviour{});
    EXPECT_TRUE(eventually([&] { return s.curl(s.bearer(), "/files/a").status == 200; }, 5s));
}

// A 700 ms wait for a block exceeds the 400 ms limit. In the other case four blocks at 150 ms take
// about 600 ms in all, longer than the limit, yet each single wait is inside it. The pair shows
// that the limit applies to the gap between blocks and not to the whole transfer.
TEST(LanLimits, AStalledProducerIsCutAtTheIdleLimitAndOneJustInsideIsNot) {
    struct Case {
        std::chrono::milliseconds block_delay;
        bool whole;
    };
    for (const Case c : {Case{700ms, false}, Case{150ms, true}}) {
        LanServer s({entry("a", "a.jpg", 4 * 4096)}, LanServer::options([](auto& o) { o.limits.stream_idle = 400ms; }));
        s.reader->set_behaviour("a", Behaviour::stalling(0ms, c.block_delay));
        s.pair();
        const Reply r = s.curl(s.bearer(), "/files/a");
        // Both cases answer 200, because the status has gone out before the body stalls. Only the
        // number of bytes received tells a cut download from a whole one.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.size() == 4 * 4096, c.whole) << r.body.size() << " " << r.errors;
    }
}

TEST(LanLimits, AClientThatStopsReadingLosesItsSlotWithinTwoPeriods) {
    // The 48 MiB body has to be larger than the socket buffers on both sides can absorb. Otherwise
    // the server could finish writing although the client reads nothing.
    LanServer s({entry("big", "big.jpg", 48u << 20), entry("b", "b.jpg", 10)}, LanServer::options([](auto& o) {
                    o.limits.stream_idle = 400ms;
                    o.limits.max_parallel = 1;
                }));
    s.pair();
    RawClient stuck(s.server->local_addr().port());
    ASSERT_TRUE(stuck.send(get_request("/files/big", s.token)));
    ASSERT_TRUE(eventually([&] { return s.reader->live_streams() == 1; }, 2s));
    // This shows that the stuck client holds the only slot, so the 200 below can only come from
    // that slot being freed.
    EXPECT_EQ(s.curl(s.bearer(), "/files/b").status, 429);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return s.curl(s.bearer(), "/files/b").status == 200; }, 5s));
    // Two periods are 800 ms. The rest of the 2000 ms allows for the 20 ms polling and for
    // starting a curl process on each try.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    // The stalled connection itself is left alone.
    EXPECT_FALSE(stuck.closed_within(10ms));
}

TEST(LanLimits, RevokingStopsARunningDownloadAfterTheNextChunk) {
    // 200 blocks at 20 ms take at least 4 s, which leaves ample time to revoke in the middle of
    // the body.
    LanServer s({entry("a", "a.jpg", 200 * 4096)});
    s.reader->set_behaviour("a", Behaviour::stalling(0ms, 20ms));
    s.pair();
    auto download = curl_async(s, s.bearer(), "/files/a", "partial");
    ASSERT_TRUE(eventually([&] { return s.reader->live_streams() == 1; }, 3s));
    // Lets about ten blocks through first. The output file must exist by the time its size is read
    // below, since file_size throws on a missing file.
    std::this_thread::sleep_for(200ms);
    s.session->revoke();
    const auto result = download.get();
    // The body ends short of its announced length, so curl exits with an error.
    EXPECT_NE(result.status, 0) << result.output;
    const auto got = std::filesystem::file_size(s.dir.path() / "partial");
    // The bound is half the object, 100 blocks. About ten are expected by the time of the revoke,
    // so a slow machine still passes while a download that ran on would not.
    EXPECT_LT(got, 200u * 4096 / 2) << result.output;
    EXPECT_EQ(s.curl(s.bearer(), "/files/a").status, 410);
}

// Tries eight requests with no credentials, with the pairing token and with the WebDAV password,
// 24 in all. The last two are real secrets of this session, but neither may stand in for the
// access token.
TEST(LanHostile, BearerRoutesWithoutATokenOpenNothing) {
    LanServer s({entry("a", "a.jpg", 100)});
    s.pair();
    const std::string json = "-H 'Content-Type: application/json' --data-binary '{\"id\":\"a\"}' ";
    struct Case {
        std::string args;
        std::string path;
    };
    const Case cases[] = {{"", "/manifest"}, {"", "/files/a"}, {"-I", "/files/a"}, {"", "/zip"}, {"-I", "/zip"},
                          {json, "/ack"},    {json, "/cancel"}, {"-X POST", "/revoke"}};
    for (const auto& c : cases) {
        for (const std::string& auth : std::vector<std::string>{"", "-H 'Authorization: Bearer " + s.session->pairing_token() + "' ",
                                       "-H 'Authorization: Bearer " + s.session->webdav_password() + "' "}) {
            const Reply r = s.curl(auth + c.args, c.path);
            EXPECT_EQ(r.status, 401) << c.path << " " << auth;
            // A HEAD answer has no JSON body to compare.
            if (c.args != "-I") {
                EXPECT_EQ(r.body, R"({"error":"pairing token rejected"})");
            }
        }
    }
    EXPECT_EQ(s.reader->opens(), 0);
    // The refused cancel and revoke requests must leave the session as it was, not merely answer
    // 401.
    EXPECT_EQ(s.session->view(*s.clock).status, SessionStatusView::Paired);
}

TEST(LanHostile, AccessTokensOutliveNeitherTheSessionNorItsServer) {
    LanServer earlier({entry("a", "a.jpg", 100)});
    earlier.pair();
    LanServer s({entry("a", "a.jpg", 100)});
    s.pair();
    EXPECT_EQ(s.curl(earlier.bearer(), "/files/a").status, 401);
    // Moves the fixed clock half an hour ahead without waiting, which takes the session past its
    // expiry.
    s.clock->advance(1800);
    EXPECT_EQ(s.curl(s.bearer(), "/files/a").body, R"({"error":"delivery session expired"})");
    // The session has already expired here, so the changed message shows that being revoked is
    // reported ahead of being expired. Revoking first would not test that order.
    s.session->revoke();
    EXPECT_EQ(s.curl(s.bearer(), "/files/a").body, R"({"error":"delivery session revoked"})");
    EXPECT_EQ(s.reader->opens(), 0);
}

TEST(LanHostile, OversizedHeadsAreRefusedAndTheConnectionClosed) {
    LanServer s({entry("a", "a.jpg", 100)});
    RawClient c(s.server->local_addr().port());
    // The result of the send is ignored, because the server may refuse and close while the 100 KiB
    // header is still being written.
    c.send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100 * 1024, 'x') + "\r\n\r\n");
    // read_all returns only once the connection ends, so getting past this line also shows that
    // the server closed it.
    const std::string answer = c.read_all();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << answer.substr(0, 80);
    RawClient garbage(s.server->local_addr().port());
    garbage.send("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_TRUE(garbage.read_all().starts_with("HTTP/1.1 400 "));
    EXPECT_EQ(s.curl("", "/healthz").status, 200);
}

TEST(LanHostile, ABodyPastTheLimitIsNeverReadOnOtherRoutes) {
    LanServer s({entry("a", "a.jpg", 100)});
    RawClient c(s.server->local_addr().port());
    // Announces 10,000,000 bytes but sends 1000. A server that waited for the rest would leave
    // read_all below hanging, so the 401 must be sent without the whole body.
    c.send("POST /revoke HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n" + std::string(1000, 'x'));
    const std::string answer = c.read_all();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 401 ")) << answer;
    EXPECT_NE(answer.find("connection: close"), std::string::npos);
}

TEST(LanHostile, AHeadSentByteByByteIsClosedAtTheHeadTimeout) {
    LanServer s({entry("a", "a.jpg", 100)}, LanServer::options([](auto& o) { o.server.head_timeout = 600ms; }));
    RawClient c(s.server->local_addr().port());
    // The head is 116 bytes long. At about 50 ms a byte it would take some 5.8 s, while the 600 ms
    // limit falls after roughly 12 bytes. A timer restarted by each byte would let it run past the
    // 3 s bound.
    const std::string head = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(64, 'y') + "\r\n\r\n";
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    for (const char ch : head) {
        // Either sign counts as closed: a write that fails, or an end of stream seen while
        // waiting. The wait also sets the pace of the bytes.
        if (!c.send(std::string_view(&ch, 1)) || c.closed_within(50ms)) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 3s);
}

TEST(LanHostile, KeptAliveConnectionsGetAFreshHeadTimeout) {
    LanServer s({entry("a", "a.jpg", 100)}, LanServer::options([](auto& o) { o.server.head_timeout = 400ms; }));
    RawClient c(s.server->local_addr().port());
    // Uses up 300 ms of the first 400 ms. If the timer still ran from the connect, it would fire
    // before the open check below ends at about 500 ms.
    std::this_thread::sleep_for(300ms);
    c.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(100ms);
    // Reading the answer also empties the socket. closed_within only peeks, so unread bytes would
    // hide a later close from it.
    EXPECT_TRUE(c.read_available().starts_with("HTTP/1.1 200 "));
    // 500 ms after the connection opened, but only 100 ms after its answer.
    EXPECT_FALSE(c.closed_within(100ms));
    EXPECT_TRUE(c.closed_within(2000ms));
}

// One request permit: four connections in all.
LanServer::Options four_connections() {
    return LanServer::options([](auto& o) {
        o.limits.max_requests = 1;
        // Long enough that no idle connection times out during these tests, so a close seen there
        // comes from the connection cap.
        o.server.head_timeout = 20s;
    });
}

TEST(LanHostile, AtTheCapTheConnectionWaitingLongestForItsHeadMakesRoom) {
    LanServer s({entry("a", "a.jpg", 100)}, four_connections());
    const auto port = s.server->local_addr().port();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        // Spaces out the arrivals so that the first connection has clearly waited longest.
        std::this_thread::sleep_for(20ms);
    }
    RawClient newcomer(port);
    ASSERT_TRUE(newcomer.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(eventually([&] { return newcomer.read_available().starts_with("HTTP/1.1 200 "); }, 3s));
    EXPECT_TRUE(idle[0]->closed_within(3000ms));
    // Checked after the first one has closed, so exactly one connection made room and the three
    // younger ones stayed.
    for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(idle[i]->closed_within(0ms)) << i;
}

TEST(LanHostile, ANewcomerIsRefusedWhenEveryConnectionIsAnswering) {
    LanServer s({entry("slow", "slow.jpg", 4 * 4096)}, four_connections());
    // Each download lasts about 4 s, so all four connections are past their heads and still
    // answering when the fifth arrives. None is left waiting for a head that could be dropped in
    // its favour.
    s.reader->set_behaviour("slow", Behaviour::stalling(0ms, 1s));
    s.pair();
    const auto port = s.server->local_addr().port();
    std::vector<std::unique_ptr<RawClient>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(busy.back()->send(get_request("/files/slow", s.token)));
        // One head at a time: the only request permit is free again.
        ASSERT_TRUE(eventually([&] { return busy.back()->read_available().starts_with("HTTP/1.1 200 "); }, 3s));
    }
    RawClient refused(port);
    EXPECT_TRUE(refused.closed_within(3000ms));
    for (auto& c : busy) EXPECT_FALSE(c->closed_within(0ms));
}

TEST(LanHostile, ThreeHundredIdleConnectionsFromOneHostLeaveRoomForThePhone) {
    LanServer s({entry("a", "a.jpg", 100)});
    const auto port = s.server->local_addr().port();
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < 300; ++i) crowd.push_back(std::make_unique<RawClient>(port, "127.0.0.1"));
    // The second loopback address makes the phone a different host, so the crowd's connections do
    // not count against it.
    RawClient phone(port, "127.0.0.2");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(phone.send("GET /pair?token=" + s.session->pairing_token() + "&device=phone HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string answer;
    // read_available hands out each byte once, so the pieces are joined across polls in case the
    // answer arrives in parts.
    EXPECT_TRUE(eventually([&] { return (answer += phone.read_available()).find("\"access_token\"") != std::string::npos; },
                           5s))
        << answer;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The crowd keeps its newest connections only.
    std::size_t open = 0;
    // A zero wait only looks at the present state, so the whole crowd is counted without a pause
    // per connection.
    for (auto& c : crowd) open += c->closed_within(0ms) ? 0 : 1;
    EXPECT_LE(open, 32u);
    EXPECT_GE(open, 1u);
}

TEST(LanServerStop, ShutdownIdleIsQuickAndMidDownloadEndsWithinTheGrace) {
    {
        LanServer s({entry("a", "a.jpg", 100)});
        RawClient idle(s.server->local_addr().port());
        const auto start = std::chrono::steady_clock::now();
        s.server->shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_TRUE(idle.closed_within(1000ms));
        EXPECT_NE(s.curl("", "/healthz").status, 200);
    }
    // Unhindered, this download would take 400 blocks at 50 ms, or 20 s, far longer than the grace
    // period.
    LanServer s({entry("a", "a.jpg", 400 * 4096)});
    s.reader->set_behaviour("a", Behaviour::stalling(0ms, 50ms));
    s.pair();
    RawClient c(s.server->local_addr().port());
    ASSERT_TRUE(c.send(get_request("/files/a", s.token)));
    ASSERT_TRUE(eventually([&] { return s.reader->live_streams() == 1; }, 3s));
    const auto start = std::chrono::steady_clock::now();
    s.server->shutdown();
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that shutdown waits for the running download, the upper one that it
    // gives up after about 5 s instead of waiting out the 20 s.
    EXPECT_GE(took, 4500ms);
    EXPECT_LT(took, 6500ms);
    // Body bytes still unread make closed_within return false even after a close. In that case the
    // rest is read to the end and must be shorter than the whole object.
    EXPECT_TRUE(c.closed_within(2000ms) || c.read_all().size() < 400u * 4096);
}

}  // namespace
}  // namespace kavelon_delivery
