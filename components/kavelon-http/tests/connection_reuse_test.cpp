#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kavelon_http {
namespace {

using kavelon_http_testing::LoggedRequest;
using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;

std::shared_ptr<NetworkTransport> transport() { return *NetworkTransport::create(); }

std::size_t count(const LoopbackServer& server, std::string_view path) {
    std::size_t n = 0;
    for (const auto& request : server.requests()) n += request.path() == path ? 1 : 0;
    return n;
}

TEST(ConnectionReuse, CallsToOneHostShareAConnectionAndNothingElse) {
    LoopbackServer a, b;
    for (LoopbackServer* server : {&a, &b}) server->route("GET", "/r", ScriptedReply::text(200, "{}"));
    ScriptedReply big;
    big.generated_bytes = 8 * 1024 * 1024;
    a.route("GET", "/big", big);
    const auto net = transport();

    ASSERT_TRUE(net->send(HttpRequest(HttpMethod::Get, a.url("/r")).header("Authorization", "OAuth secret")));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(net->send(HttpRequest(HttpMethod::Get, a.url("/r"))));
    auto streamed = net->send_stream(HttpRequest(HttpMethod::Get, a.url("/r")));
    ASSERT_TRUE(streamed);
    while (streamed->body.next()) {
    }
    ASSERT_TRUE(net->send(HttpRequest(HttpMethod::Get, b.url("/r"))));
    EXPECT_EQ(a.connections(), 1U);
    EXPECT_EQ(b.connections(), 1U);
    // A fresh request per call: a header of one call never rides along.
    for (const LoopbackServer* server : {&a, &b}) {
        const auto log = server->requests();
        EXPECT_FALSE(log.back().header("authorization"));
    }

    // A body dropped half read takes its connection with it.
    {
        auto dropped = net->send_stream(HttpRequest(HttpMethod::Get, a.url("/big")));
        ASSERT_TRUE(dropped);
        ASSERT_TRUE(dropped->body.next());
    }
    const auto after = net->send(HttpRequest(HttpMethod::Get, a.url("/r")));
    ASSERT_TRUE(after);
    EXPECT_EQ(std::string(after->body.begin(), after->body.end()), "{}");
    EXPECT_EQ(a.connections(), 2U);
}

// A kept connection the server gives up just as a request arrives: libcurl
// sends a GET again on a new one, but a POST never travels on a kept
// connection, so it can never be sent twice.
TEST(ConnectionReuse, OnlyRepeatableRequestsAreSentAgainAfterAClosedConnection) {
    LoopbackServer server;
    server.route("GET", "/warm", ScriptedReply::text(200, "warm"));
    std::atomic<int> calls = 0;
    const auto hang_up_first = [&calls](const LoggedRequest&) {
        ScriptedReply reply = ScriptedReply::text(200, "done");
        reply.hang_up = calls++ == 0;
        return reply;
    };
    server.route("GET", "/once", hang_up_first);
    server.route("POST", "/once", hang_up_first);
    const auto net = transport();

    ASSERT_TRUE(net->send(HttpRequest(HttpMethod::Get, server.url("/warm"))));
    const auto get = net->send(HttpRequest(HttpMethod::Get, server.url("/once")));
    ASSERT_TRUE(get) << get.error().message;
    EXPECT_EQ(count(server, "/once"), 2U);

    calls = 0;
    HttpRequest post(HttpMethod::Post, server.url("/once"));
    post.body = Bytes{'x'};
    const auto posted = net->send(std::move(post));
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().message, "error sending request");
    EXPECT_EQ(count(server, "/once"), 3U);
}

}  // namespace
}  // namespace kavelon_http
