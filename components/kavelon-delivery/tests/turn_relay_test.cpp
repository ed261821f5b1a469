// Relay candidates through a real TURN server on loopback, in a private namespace.
#include <gtest/gtest.h>

#include <thread>

#include "coturn.hpp"
#include "kavelon_delivery/p2p/reachability.hpp"
#include "kavelon_delivery/p2p/relay.hpp"
#include "kavelon_delivery/p2p/transport.hpp"
#include "private_network.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::Coturn;
using testing::run_in_private_network;

// Kinds of the local candidates a host gathered until a relay candidate
// came, or for `patience` when none does: long where one is expected, a few
// seconds where none should be.
CandidateCounts gathered(const TransportConfig& config, std::chrono::seconds patience = 5s) {
    auto peer = DirectPeer::build(config);
    EXPECT_TRUE(peer) << (peer ? "" : peer.error().display_text());
    // EXPECT_TRUE does not stop the function, so a failed build must return here, before the peer
    // is dereferenced.
    if (!peer) return {};
    EXPECT_TRUE((*peer)->offer());
    std::vector<std::vector<std::uint8_t>> blobs;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Blobs pile up over the rounds and are assessed together, so the counts include host
        // candidates that came before the relay one.
        for (auto& b : (*peer)->take_local_candidates()) blobs.push_back(std::move(b));
        if (reachability::assess_signaling(blobs).relay > 0) break;
        std::this_thread::sleep_for(100ms);
    }
    // Reached after a relay candidate or at the deadline; in the second case the relay count is
    // zero.
    return reachability::assess_signaling(blobs);
}

TransportConfig planned(const std::vector<std::string>& urls, std::string credential, RelayConsent consent) {
    TransportConfig base;
    // Port 0 lets the system pick a free port, and loopback is the address to gather from inside
    // the private network.
    base.local_udp_addresses = {"127.0.0.1:0"};
    // The user name is fixed, so callers vary the password, the URLs and the consent alone.
    const auto server = TurnServer::create(urls, Coturn::kUser, std::move(credential));
    EXPECT_TRUE(server);
    auto plan = relay::plan_relay(base, consent, *server);
    EXPECT_TRUE(plan);
    return plan->first;
}

TEST(TurnRelayLoopback, ConsentAndCredentialsDecideTheRelayCandidate) {
    EXPECT_EQ(run_in_private_network([] {
                  Coturn turn;
                  ASSERT_TRUE(turn.running());
                  // Offers the server over TCP first and then by its plain URL. Two minutes is a
                  // ceiling for slow machines: gathering stops at the first relay candidate.
                  const auto with_relay =
                      gathered(planned({turn.url() + "?transport=tcp", turn.url()}, Coturn::kPassword, RelayConsent::Allowed),
                               std::chrono::minutes(2));
                  EXPECT_GT(with_relay.relay, 0u) << turn.log();
                  EXPECT_GT(with_relay.host, 0u);

                  // Consent is given here, so a count of zero comes from the password. With no
                  // relay candidate to stop it, this gathering runs its full five seconds.
                  const auto wrong = gathered(planned({turn.url()}, "not-the-password", RelayConsent::Allowed));
                  EXPECT_EQ(wrong.relay, 0u);

                  // The password is right this time and consent alone is missing. Both the planned
                  // setting and the candidates actually gathered are checked.
                  const auto denied = planned({turn.url()}, Coturn::kPassword, RelayConsent::Denied);
                  EXPECT_FALSE(denied.allow_relay);
                  EXPECT_EQ(gathered(denied).relay, 0u);
              }),
              0);
}

}  // namespace
}  // namespace kavelon_delivery
