// site-serve as a child process, answered to the program's own signalling
// client and ICE fetch.

#include <gtest/gtest.h>

#include <kavelon_delivery/p2p/ice.hpp>
#include <kavelon_delivery/p2p/relay_client.hpp>
#include <kavelon_http/network_transport.hpp>

#include "child_process.hpp"

namespace {

using namespace std::chrono_literals;
using kavelon_test::ChildProcess;

TEST(SiteServe, CarriesASessionWithItsTokenAndRefusesOneWithout) {
    ChildProcess site({KAVELON_SITE_SERVE, "--address", "127.0.0.2", "--token", "tok-9"}, {});
    // No port is given, so the address to talk to has to be read from the first line the child
    // prints.
    const auto base = site.line(30s);
    ASSERT_TRUE(base) << "site-serve printed no address";
    EXPECT_TRUE(base->starts_with("http://127.0.0.2:")) << *base;
    const auto http = kavelon_http::NetworkTransport::create().value();

    using Kind = kavelon_delivery::SignalingClientError::Kind;
    // The same call with another token must fail as unauthorized, not merely fail.
    EXPECT_EQ(kavelon_delivery::SignalingClient(http, *base, "other").create_session().error().kind, Kind::Unauthorized);
    const kavelon_delivery::SignalingClient desktop(http, *base, "tok-9");
    const auto host = desktop.create_session();
    ASSERT_TRUE(host);
    // Joins by the id the host was given, so both clients share one session.
    const auto joiner = kavelon_delivery::SignalingClient(http, *base, "").join_session(host->session_id());
    const kavelon_signaling::SignalingMessage candidate{
        kavelon_signaling::SignalingMessage::Candidate{host->session_id(), {'{', '}'}}};
    ASSERT_TRUE(joiner.send(candidate));
    // What the joiner sent must reach the host unchanged and as the sole message.
    EXPECT_EQ(host->poll().value(), std::vector{candidate});
    EXPECT_TRUE(host->poll().value().empty());  // each message once
    ASSERT_TRUE(host->close());
    // Once the host has closed the session, the joiner's next poll is told that it is unknown.
    EXPECT_EQ(joiner.poll().error().kind, Kind::UnknownSession);

    const auto ice = kavelon_delivery::ice::fetch(*http, *base, "tok-9");
    ASSERT_TRUE(ice) << ice.error().display_text();
    EXPECT_FALSE(ice->servers.empty());
}

TEST(SiteServe, RefusesWhatItCannotServe) {
    // A missing value, a port above 65535, a malformed address and an unknown option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--port"},
                                                std::vector<std::string>{"--port", "70000"},
                                                std::vector<std::string>{"--address", "not-an-address"},
                                                std::vector<std::string>{"--colour", "blue"}}) {
        std::vector<std::string> argv = {KAVELON_SITE_SERVE};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess site(argv, {});
        // The child must end by itself within the limit; one that went on to serve would still be
        // running.
        EXPECT_TRUE(site.wait(10s)) << args[0];
        // No line on its output means that no address was announced.
        EXPECT_FALSE(site.line(1s)) << args[0];
    }
}

}  // namespace
