/*
 * Checks the test transport that maps the real service addresses onto paths of one loopback
 * server. Known addresses must arrive under their prefix with path and query intact; an unknown
 * one must fail the running test and open no connection.
 */
#include <kavelon_http_testing/routing_transport.hpp>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

namespace kavelon_http_testing {
namespace {

using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;

TEST(RoutingTransport, SendsShippedAddressesToTheLoopbackServer) {
    LoopbackServer server;
    server.route("GET", "/disk/v1/disk/resources", ScriptedReply::text(200, "disk"));
    server.route("GET", "/dl/file.jpg", ScriptedReply::text(200, "media"));
    const RoutingTransport routing(server.port());
    // The API origin becomes the prefix /disk and dl.fake.test becomes /dl, so one server can
    // stand for several hosts.
    const auto disk = routing.send(HttpRequest(HttpMethod::Get, std::string(DISK_API_ORIGIN) + "/v1/disk/resources?path=disk%3A%2F"));
    ASSERT_TRUE(disk) << disk.error().message;
    EXPECT_EQ(std::string(disk->body.begin(), disk->body.end()), "disk");
    auto media = routing.send_stream(HttpRequest(HttpMethod::Get, "https://dl.fake.test/file.jpg"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->status, 200);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].target, "/disk/v1/disk/resources?path=disk%3A%2F");
    EXPECT_EQ(log[1].target, "/dl/file.jpg");
}

TEST(RoutingTransport, AnUnroutedAddressFailsTheTestAndSendsNothing) {
    LoopbackServer server;
    const RoutingTransport routing(server.port());
    // The host merely begins with dl.fake.test, so matching by prefix would be wrong. The inner
    // EXPECT_EQ holds; the failure the macro waits for is the one rewrite() itself reports.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(routing.rewrite("https://dl.fake.test.example/x"), std::nullopt), "unrouted");
    EXPECT_NONFATAL_FAILURE(
        {
            const auto result = routing.send(HttpRequest(HttpMethod::Get, "https://elsewhere.test/"));
            EXPECT_FALSE(result);
        },
        "unrouted");
    EXPECT_EQ(server.connections(), 0U);
}

}  // namespace
}  // namespace kavelon_http_testing
