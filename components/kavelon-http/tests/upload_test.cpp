/*
 * Tests uploads whose body is pulled from a stream while it is being sent. A Content-Length header
 * on the request decides the framing: with it the body goes out plain and must match that size
 * exactly, without it the body goes out chunked. The server's log shows what really arrived, also
 * when the call fails.
 */
#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>

#include <gtest/gtest.h>

namespace kavelon_http {
namespace {

using kavelon_http_testing::LoggedRequest;
using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;
using namespace std::chrono_literals;

std::shared_ptr<NetworkTransport> transport() { return *NetworkTransport::create(); }

// Empty parts are kept as empty chunks, so a test can check that they do not end the body.
ByteStream chunks(std::vector<std::string> parts) {
    std::vector<Bytes> out;
    for (const auto& part : parts) out.emplace_back(part.begin(), part.end());
    return ByteStream::from_chunks(std::move(out));
}

TEST(StreamedUpload, ADeclaredSizeGoesOutPlainAndAnUnknownOneChunked) {
    LoopbackServer server;
    server.route("PUT", "/up", ScriptedReply::text(201, "stored"));
    server.route("POST", "/up", ScriptedReply::text(202, ""));
    const auto net = transport();

    // 11 is 5 + 0 + 6, so the empty middle chunk has to be skipped without ending the upload.
    auto sized = net->send_body_stream(HttpRequest(HttpMethod::Put, server.url("/up")).header("Content-Length", "11"),
                                       chunks({"hello", "", " world"}));
    ASSERT_TRUE(sized) << sized.error().message;
    EXPECT_EQ(sized->status, 201);
    EXPECT_EQ(std::string(sized->body.begin(), sized->body.end()), "stored");

    auto unsized = net->send_body_stream(HttpRequest(HttpMethod::Post, server.url("/up")), chunks({"abc", "def"}));
    ASSERT_TRUE(unsized) << unsized.error().message;
    EXPECT_EQ(unsized->status, 202);

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_EQ(log[0].header("content-length"), "11");
    // The caller's length must be sent once, not repeated by one that the transport adds.
    EXPECT_EQ(log[0].count("content-length"), 1U);
    EXPECT_FALSE(log[0].header("transfer-encoding"));
    EXPECT_EQ(log[0].body, "hello world");
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].header("transfer-encoding"), "chunked");
    EXPECT_FALSE(log[1].header("content-length"));
    EXPECT_FALSE(log[1].header("expect"));
    EXPECT_EQ(log[1].body, "abcdef");
}

TEST(StreamedUpload, PullsTheNextChunkOnlyAfterTheLastOneWentOut) {
    // Both framings are tried, as each could hold data back in its own way.
    for (const bool sized : {true, false}) {
        LoopbackServer server;
        server.route("PUT", "/up", ScriptedReply::text(200, ""));
        const std::string first(1000, 'a');
        const std::string second(500, 'b');
        int pulls = 0;
        bool first_seen_before_second = false;
        // The captured locals are used while send_body_stream runs, so they have to outlive that
        // call.
        auto body = ByteStream::from_function([&]() -> std::optional<StreamItem> {
            ++pulls;
            if (pulls == 1) return StreamItem(Bytes(first.begin(), first.end()));
            if (pulls == 2) {
                // The second chunk is held back until the server has logged all 1000 bytes of the
                // first. A client that gathered the whole stream before sending would leave this
                // waiting for 5 s and get false.
                first_seen_before_second = server.wait_until(
                    [&](const std::vector<LoggedRequest>& log) { return !log.empty() && log[0].body.size() >= first.size(); },
                    5s);
                return StreamItem(Bytes(second.begin(), second.end()));
            }
            return std::nullopt;
        });
        HttpRequest request(HttpMethod::Put, server.url("/up"));
        // 1000 + 500 bytes, the exact total of the two chunks.
        if (sized) request.header("Content-Length", "1500");
        const auto result = transport()->send_body_stream(std::move(request), std::move(body));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_TRUE(first_seen_before_second) << (sized ? "sized" : "chunked");
        EXPECT_EQ(server.requests()[0].body, first + second);
    }
}

TEST(StreamedUpload, AStreamThatBreaksItsDeclaredSizeFailsAndNothingPastItIsSent) {
    struct Case {
        std::string name;
        std::vector<std::string> parts;
        std::string declared;
    };
    // Against a declared 10: 3 + 2 = 5 ends too early, 12 is too long in a single chunk, and 5 + 5
    // + 1 goes over only after the size was already reached.
    const Case cases[] = {
        {"short", {"abc", "de"}, "10"},
        {"long in one chunk", {"abcdefghijkl"}, "10"},
        {"long after the size", {"abcde", "fghij", "k"}, "10"},
    };
    for (const auto& c : cases) {
        LoopbackServer server;
        server.route("PUT", "/up", ScriptedReply::text(200, ""));
        const auto result = transport()->send_body_stream(
            HttpRequest(HttpMethod::Put, server.url("/up")).header("Content-Length", c.declared), chunks(c.parts));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, "error sending request") << c.name;
        // The log may be empty or hold a partial request; what matters is that no logged body is
        // longer than the declared 10 bytes.
        for (const auto& seen : server.requests()) {
            EXPECT_LE(seen.body.size(), 10U) << c.name;
        }
    }
}

TEST(StreamedUpload, AFailingStreamAndABadLengthAreRefused) {
    LoopbackServer server;
    server.route("PUT", "/up", ScriptedReply::text(200, ""));
    int pulls = 0;
    // Breaks after one byte has been handed over. The stream's own message, "archive broke", does
    // not reach the caller, who sees the general sending error.
    auto failing = ByteStream::from_function([&]() -> std::optional<StreamItem> {
        if (++pulls == 1) return StreamItem(Bytes{'a'});
        return StreamItem(std::unexpected(TransportError{"archive broke"}));
    });
    const auto broke = transport()->send_body_stream(HttpRequest(HttpMethod::Put, server.url("/up")), std::move(failing));
    ASSERT_FALSE(broke);
    EXPECT_EQ(broke.error().message, "error sending request");

    // The size must be plain digits: "+5" is refused although the body is 5 bytes long, and the
    // error is that of a malformed request, not of a failed send.
    const auto bad = transport()->send_body_stream(
        HttpRequest(HttpMethod::Put, server.url("/up")).header("Content-Length", "+5"), chunks({"abcde"}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "builder error");
}

}  // namespace
}  // namespace kavelon_http
