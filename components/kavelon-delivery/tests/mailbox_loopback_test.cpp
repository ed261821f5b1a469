// The mailbox client against the fake site over a real transport on loopback.
#include <gtest/gtest.h>

#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/fake_site.hpp>

#include "kavelon_delivery/p2p/relay_client.hpp"

namespace kavelon_delivery {
namespace {

using kavelon_signaling::SignalingMessage;

SignalingMessage candidate(const std::string& id, std::uint8_t n) { return {SignalingMessage::Candidate{id, {n}}}; }

TEST(MailboxOverLoopback, EachMessageArrivesOnceInOrderAtTheOtherSide) {
    kavelon_http_testing::FakeSite site;
    site.require_token("tok");
    const auto transport = kavelon_http::NetworkTransport::create().value();
    // The base address is given with a trailing slash here and without one for the joiner below.
    // Both clients must still meet in the same mailbox, so the slash may not change the request
    // path.
    const SignalingClient host_client(transport, site.base_url() + "/", "tok");
    const auto host = host_client.create_session().value();
    EXPECT_EQ(host.ttl_seconds(), 120u);
    // The joiner has no token and sends none.
    const auto device = SignalingClient(transport, site.base_url(), "").join_session(host.session_id());

    const SignalingMessage offer{SignalingMessage::Offer{host.session_id(), kavelon_signaling::Bytes(32, 9), "v=0\r\n"}};
    ASSERT_TRUE(host.send(offer));
    ASSERT_TRUE(host.send(candidate(host.session_id(), 1)));
    ASSERT_TRUE(host.send(candidate(host.session_id(), 2)));
    EXPECT_TRUE(host.poll().value().empty());  // nothing of its own comes back

    // One poll hands over everything waiting, oldest first: the offer, then candidates 1 and 2.
    // What was handed over is used up, so the poll after it comes back empty.
    const auto first = device.poll().value();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], offer);
    EXPECT_EQ(first[2], candidate(host.session_id(), 2));
    EXPECT_TRUE(device.poll().value().empty());

    ASSERT_TRUE(device.send(candidate(host.session_id(), 7)));
    EXPECT_EQ(host.poll().value(), std::vector<SignalingMessage>{candidate(host.session_id(), 7)});

    // The scripted reply answers the next request in place of the mailbox, so the poll must follow
    // at once. Its body is an empty object, which leaves the status 429 to decide the error kind.
    site.script_next(kavelon_http_testing::ScriptedReply::text(429, "{}"));
    EXPECT_EQ(device.poll().error().kind, SignalingClientError::Kind::MailboxFull);

    ASSERT_TRUE(host.close());
    EXPECT_EQ(site.open_sessions(), 0u);
    EXPECT_TRUE(host.close());  // already gone: 404 counts as done
    EXPECT_EQ(device.poll().error().kind, SignalingClientError::Kind::UnknownSession);
}

TEST(MailboxOverLoopback, WrongTokenAndADeadServiceAreTheirErrors) {
    kavelon_http_testing::FakeSite site;
    site.require_token("tok");
    const auto transport = kavelon_http::NetworkTransport::create().value();
    const auto refused = SignalingClient(transport, site.base_url(), "other").create_session();
    EXPECT_EQ(refused.error().kind, SignalingClientError::Kind::Unauthorized);
    std::string dead;
    {
        // The server lives only until the end of this block. Its URL outlives it in `dead`, giving
        // a well-formed loopback address where nothing listens any more.
        kavelon_http_testing::LoopbackServer gone;
        dead = gone.url();
    }
    const auto unreachable = SignalingClient(transport, dead, "tok").create_session();
    EXPECT_EQ(unreachable.error().kind, SignalingClientError::Kind::Unreachable);
    // The text meant for display must not carry the address that was tried.
    EXPECT_EQ(unreachable.error().display_text().find("127.0.0.1"), std::string::npos);
}

}  // namespace
}  // namespace kavelon_delivery
