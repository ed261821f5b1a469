/*
 * Drives InternetDriver step by step through both of its roles, with fake peers in place of real
 * connections. One group of tests scripts the signalling service: a reply is queued, step() is
 * called, and the returned status, the recorded requests and the fake peer show what the step did.
 * Another runs a host and a joiner against a loopback site, where messages move only when one of
 * them steps. Time comes from a clock that the tests move by hand, so expiry and retry limits are
 * reached without waiting.
 */
#include "kavelon_delivery/p2p/driver.hpp"

#include <gtest/gtest.h>

#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/fake_site.hpp>

#include "fake_peer.hpp"
#include "recording_transport.hpp"

namespace kavelon_delivery {
namespace {

using kavelon_signaling::SignalingMessage;
using testing::FakePeer;
using testing::FakePeers;
using testing::RecordingTransport;
using namespace std::chrono_literals;

struct TestClock final : kavelon_signaling::Clock {
    std::uint64_t now = 1'000'000;
    std::uint64_t now_unix() const override { return now; }
};

// The line goes into the JSON without escaping, so it must not contain quotes or backslashes.
std::vector<std::uint8_t> candidate_blob(const std::string& line) {
    const std::string json = R"({"candidate":")" + line + R"(","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"u","url":null})";
    return {json.begin(), json.end()};
}

std::string json_of(const SignalingMessage& m) { return kavelon_signaling::to_json(m); }

std::string poll_reply(const std::vector<SignalingMessage>& messages) {
    std::string body = R"({"messages":[)";
    for (std::size_t i = 0; i < messages.size(); ++i) body += (i ? "," : "") + json_of(messages[i]);
    return body + "]}";
}

// Replies must be queued before the step that uses them, in the order the driver asks: the poll
// first, then its posts. join() itself sends nothing, so the first reply goes to the first step.
struct ScriptedJoiner : ::testing::Test {
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    SignalingClient client{transport, "https://site.test", "tok"};
    TestClock clock;
    FakePeers peers;
    EphemeralKeypair host_keys = EphemeralKeypair::generate();
    std::unique_ptr<InternetDriver> driver;

    void SetUp() override {
        driver = InternetDriver::join(client, "sess-1", TransportConfig{}, RelayConsent::Denied, std::nullopt, clock,
                                      peers.factory())
                     .value();
    }
    SignalingMessage offer() const {
        const auto& k = host_keys.public_key();
        return {SignalingMessage::Offer{"sess-1", kavelon_signaling::Bytes(k.begin(), k.end()), "v=0 host"}};
    }
    static SignalingMessage candidate(const std::string& line) {
        return {SignalingMessage::Candidate{"sess-1", candidate_blob(line)}};
    }
    std::size_t requests() const { return transport->requests().size(); }
};

TEST_F(ScriptedJoiner, OfferAndCandidatesInOnePollAreAnsweredAndApplied) {
    transport->answer(200, poll_reply({offer(), candidate("candidate:1 1 udp 1 192.0.2.1 9 typ host"),
                                       candidate("candidate:2 1 udp 1 192.0.2.2 9 typ srflx")}));
    const auto status = driver->step(clock);
    ASSERT_TRUE(status) << status.error().display_text();
    EXPECT_EQ(status->state, DriverState::Answering);
    EXPECT_EQ(status->candidates_received, 2u);
    ASSERT_EQ(peers.made.size(), 1u);
    // Both candidates reach the peer within the step that handled the offer; none is kept for a
    // later poll.
    EXPECT_EQ(peers.made[0]->remote.size(), 2u);
    const auto log = transport->requests();
    ASSERT_EQ(log.size(), 2u);  // the poll, one answer post
    EXPECT_EQ(log[1].method, kavelon_http::HttpMethod::Post);
    EXPECT_NE(std::string(log[1].body->begin(), log[1].body->end()).find("\"kind\":\"answer\""), std::string::npos);
    EXPECT_EQ(status->counts.host, 1u);
    EXPECT_EQ(status->counts.server_reflexive, 1u);
}

TEST_F(ScriptedJoiner, PollFailuresThatSayNothingAreRetriedOthersEndTheStep) {
    for (int i = 0; i < 3; ++i) {
        transport->answer(429);
        const auto status = driver->step(clock);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->state, DriverState::Idle);
    }
    // The 429 replies count as answers from the service, so this unreachable poll is let pass; the
    // same failure on a first poll ends the step, as the next test shows.
    transport->fail("no route to site.test");
    EXPECT_TRUE(driver->step(clock));
    // Unlike a 429, a refused token is an error at once, even after the service has answered
    // before.
    transport->answer(401);
    const auto refused = driver->step(clock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display_text(), "the signalling service refused the token (or is not configured)");
}

// Until the service has answered once, no answer is no service: the join
// fails instead of waiting for an offer that cannot come.
TEST_F(ScriptedJoiner, AFirstPollThatReachesNoServiceEndsTheStep) {
    transport->fail("connection refused");
    const auto refused = driver->step(clock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display_text(), "the signalling service could not be reached");
    // The failed step leaves the driver usable: the next one succeeds once it is answered, and
    // from then on a lost poll is tolerated.
    EXPECT_EQ(driver->status().state, DriverState::Idle);
    EXPECT_EQ(requests(), 1u);
    transport->answer(200, R"({"messages":[]})");
    ASSERT_TRUE(driver->step(clock));
    transport->fail("connection reset");
    EXPECT_TRUE(driver->step(clock));
}

// Once the service has answered, a poll that reaches nothing is a blip; polls
// that reach nothing for ten seconds in a row mean it is gone. So for the
// host, whose session the service created, as for a joiner that has polled.
TEST(DriverService, PollsThatReachNothingForTenSecondsEndTheStep) {
    for (const bool hosting : {true, false}) {
        const auto transport = std::make_shared<RecordingTransport>();
        const SignalingClient client(transport, "https://site.test", "tok");
        TestClock clock;
        FakePeers peers;
        std::unique_ptr<InternetDriver> driver;
        const auto nothing_waiting = [&] { transport->answer(200, R"({"messages":[]})"); };
        if (hosting) {
            // host() uses two replies before it returns: the created session, then a 202 for the
            // request that follows. It needs no answered poll, since creating the session already
            // counts as contact with the service.
            transport->answer(201, R"({"session_id":"sess-1","ttl_seconds":120})");
            transport->answer(202);
            driver = InternetDriver::host(client, TransportConfig{}, RelayConsent::Denied, std::nullopt, clock,
                                          peers.factory())
                         .value();
        } else {
            driver = InternetDriver::join(client, "sess-1", TransportConfig{}, RelayConsent::Denied, std::nullopt,
                                          clock, peers.factory())
                         .value();
            // The joiner has had no contact with the service yet; without this answered poll its
            // first failure would already end the step.
            nothing_waiting();
            ASSERT_TRUE(driver->step(clock));
        }
        const auto state = driver->status().state;
        const std::uint64_t start = clock.now;
        const auto unreachable_at = [&](std::uint64_t seconds) {
            clock.now = start + seconds;
            transport->fail("connection refused");
            return driver->step(clock);
        };
        const std::string role = hosting ? "host" : "joiner";
        // The run of failures starts at 0 and is 9 s old at the second poll. The answer clears it,
        // the failure at 10 starts a new run, 19 is 9 s into that one and 20 makes ten, which ends
        // the step. Without the reset the poll at 10 would already fail.
        EXPECT_TRUE(unreachable_at(0)) << role;
        EXPECT_TRUE(unreachable_at(9)) << role;
        nothing_waiting();  // an answer starts the count again
        EXPECT_TRUE(driver->step(clock)) << role;
        EXPECT_TRUE(unreachable_at(10)) << role;
        EXPECT_TRUE(unreachable_at(19)) << role;
        const auto gone = unreachable_at(20);
        ASSERT_FALSE(gone) << role;
        EXPECT_EQ(gone.error().display_text(), "the signalling service could not be reached") << role;
        EXPECT_EQ(driver->status().state, state) << role;
    }
}

TEST_F(ScriptedJoiner, ThirtyThirdCandidateBeforeTheOfferFails) {
    std::vector<SignalingMessage> many;
    // The lines are identical and still pass the limit, so repeats are counted and not merged. The
    // reply holds no offer, so the candidates have to be held back until one comes.
    for (int i = 0; i < 33; ++i) many.push_back(candidate("candidate:1 1 udp 1 192.0.2.1 9 typ host"));
    transport->answer(200, poll_reply(many));
    const auto status = driver->step(clock);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display_text(), "too many ICE candidates");
}

TEST_F(ScriptedJoiner, AFailedCandidatePostEndsTheStep) {
    transport->answer(200, poll_reply({offer()}));
    ASSERT_TRUE(driver->step(clock));
    // The local candidate appears only after the offer step, so the next step polls first (the
    // empty reply) and then posts it (the 503). A failed post is not let pass the way a 429 on a
    // poll is.
    peers.made[0]->local = {candidate_blob("candidate:9 1 udp 1 127.0.0.1 5 typ host")};
    transport->answer(200, R"({"messages":[]})");
    transport->answer(503);
    const auto failed = driver->step(clock);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display_text(), "the signalling service answered with status 503");
}

TEST_F(ScriptedJoiner, FinishedDriversMakeNoRequest) {
    transport->answer(200, poll_reply({offer()}));
    ASSERT_TRUE(driver->step(clock));
    FakePeer& peer = *peers.made[0];
    peer.open_channel();
    transport->answer(200, R"({"messages":[]})");
    // This step still polls, hence the queued reply. The opened channel makes the driver
    // Connected, and from here on it asks the service for nothing more.
    ASSERT_EQ(driver->step(clock)->state, DriverState::Connected);
    const auto before = requests();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(driver->step(clock)->state, DriverState::Connected);
    EXPECT_EQ(requests(), before);
    ASSERT_TRUE(driver->close(clock));
    EXPECT_EQ(requests(), before);  // the joiner deletes nothing
    EXPECT_EQ(driver->step(clock)->state, DriverState::Closed);
    EXPECT_EQ(requests(), before);
}

TEST_F(ScriptedJoiner, DiagnosisOfAFailedLink) {
    struct Case {
        std::vector<std::string> lines;
        Diagnosis diagnosis;
    };
    const std::vector<Case> cases = {
        {{}, Diagnosis::NoCandidates},
        {{"candidate:1 1 udp 1 203.0.113.9 3478 typ relay"}, Diagnosis::RelayOnly},
        {{"candidate:1 1 udp 1 192.0.2.1 9 typ host", "candidate:1 1 udp 1 100.64.7.7 9 typ srflx"},
         Diagnosis::BehindCarrierGradeNat},
        {{"candidate:1 1 udp 1 2001:db8::5 9 typ host"}, Diagnosis::DirectPlausible},
    };
    for (const auto& c : cases) {
        // Each case starts with a fresh driver. The transport and the list of fake peers are kept
        // across cases, which is why the newest peer is taken with back().
        SetUp();
        std::vector<SignalingMessage> messages = {offer()};
        for (const auto& line : c.lines) messages.push_back(candidate(line));
        transport->answer(200, poll_reply(messages));
        ASSERT_TRUE(driver->step(clock));
        peers.made.back()->state = LinkState::Failed;
        transport->answer(200, R"({"messages":[]})");
        const auto status = driver->step(clock);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->state, DriverState::Failed);
        EXPECT_EQ(status->diagnosis, c.diagnosis);
    }
}

TEST_F(ScriptedJoiner, FramesAtTheSizeLimits) {
    transport->answer(200, poll_reply({offer()}));
    ASSERT_TRUE(driver->step(clock));
    FakePeer& peer = *peers.made[0];
    peer.open_channel();
    transport->answer(200, R"({"messages":[]})");
    ASSERT_EQ(driver->step(clock)->state, DriverState::Connected);
    // A frame is an 8-byte counter followed by the sealed bytes. 8 bytes leave nothing sealed and
    // are refused, 9 is the smallest valid frame, 262144 the largest, and 262145 is one too many.
    for (const std::size_t size : {8u, 9u, 262144u, 262145u}) {
        std::vector<std::uint8_t> bytes(size, 1);
        (void)peer.queue.queue({Incoming::Kind::Message, bytes, {}});
        const auto frame = driver->receive(1s);
        if (size == 9 || size == 262144) {
            ASSERT_TRUE(frame) << size;
            EXPECT_EQ(frame->counter, 0x0101010101010101u);
            EXPECT_EQ(frame->sealed.size(), size - 8);
        } else {
            // A malformed frame does not end the connection: after the 8-byte one is refused, the
            // 9-byte one is still received.
            ASSERT_FALSE(frame) << size;
            EXPECT_EQ(frame.error().display_text(), "the chunk frame is malformed");
        }
    }
    // The counter adds 8 bytes to what is sent: 262137 + 8 = 262145 is over the limit, while
    // 262136 + 8 = 262144 below just meets it.
    EXPECT_EQ(driver->send(SealedChunk{1, std::vector<std::uint8_t>(262137)}).error().display_text(),
              "the chunk frame is malformed");
    // The fake has nobody on the other end; the size itself passes.
    const auto largest = driver->send(SealedChunk{1, std::vector<std::uint8_t>(262136)});
    EXPECT_EQ(largest.error().display_text(), "the direct channel is closed");
}

// Two drivers over the loopback fake site with fake peers between them.
struct OverFakeSite : ::testing::Test {
    kavelon_http_testing::FakeSite site;
    std::shared_ptr<kavelon_http::NetworkTransport> transport = kavelon_http::NetworkTransport::create().value();
    TestClock clock;
    FakePeers peers;
    std::unique_ptr<InternetDriver> host, joiner;

    void SetUp() override {
        site.require_token("tok");
        // The host has to come first: the joiner needs its session id, and the tests rely on
        // made[0] being the host's peer and made[1] the joiner's.
        host = InternetDriver::host(SignalingClient(transport, site.base_url(), "tok"), TransportConfig{},
                                    RelayConsent::Denied, std::nullopt, clock, peers.factory())
                   .value();
        joiner = InternetDriver::join(SignalingClient(transport, site.base_url(), ""), host->session_id(),
                                      TransportConfig{}, RelayConsent::Denied, std::nullopt, clock, peers.factory())
                     .value();
    }
    // The order of steps matters, since each takes from the mailbox only what the other has
    // already posted: the joiner answers the offer, the host takes the answer and posts its
    // candidate, the joiner takes that and posts its own, and the host takes it. An ASSERT that
    // fails here leaves only this function, not the test that called it.
    void connect() {
        peers.made[0]->local = {candidate_blob("candidate:1 1 udp 1 127.0.0.1 4000 typ host")};
        ASSERT_TRUE(joiner->step(clock));
        ASSERT_EQ(peers.made.size(), 2u);
        peers.made[1]->local = {candidate_blob("candidate:1 1 udp 1 127.0.0.1 4001 typ host")};
        ASSERT_TRUE(host->step(clock));
        ASSERT_TRUE(joiner->step(clock));
        ASSERT_TRUE(host->step(clock));
        for (auto* p : peers.made) p->open_channel();
        ASSERT_EQ(host->step(clock)->state, DriverState::Connected);
        ASSERT_EQ(joiner->step(clock)->state, DriverState::Connected);
    }
};

TEST_F(OverFakeSite, HostAndJoinerMeetConfirmAndClose) {
    EXPECT_EQ(host->status().state, DriverState::Offering);
    EXPECT_EQ(joiner->status().state, DriverState::Idle);
    EXPECT_EQ(joiner->session_key().error().display_text(), "the peer key is not known yet");
    connect();
    EXPECT_EQ(host->status().candidates_sent, 1u);
    EXPECT_EQ(joiner->status().candidates_received, 1u);
    EXPECT_EQ(peers.made[0]->applied_answer, peers.made[1]->answered);
    const auto host_key = host->session_key().value();
    EXPECT_EQ(host_key, joiner->session_key().value());
    const std::string code = host_key.confirmation_code(host->session_id());

    // Both sides already hold the same key, yet open() refuses: it also needs the code to have
    // been confirmed.
    EXPECT_FALSE(host->open("photo-manifest"));
    // White space around the code is ignored, as the padded code below shows, but a space within
    // it makes it wrong.
    const std::string spaced = code.substr(0, 3) + " " + code.substr(3);
    EXPECT_EQ(host->confirm(spaced).error().display_text(), "the confirmation code does not match the peer");
    EXPECT_FALSE(host->status().confirmed);
    ASSERT_TRUE(host->confirm(" " + code + "\n"));
    ASSERT_TRUE(joiner->confirm(code));
    EXPECT_TRUE(host->status().confirmed);
    ASSERT_TRUE(host->open("photo-manifest"));

    EXPECT_EQ(site.open_sessions(), 1u);
    ASSERT_TRUE(joiner->close(clock));
    // Only the host's close removes the mailbox; the joiner's close leaves it in place.
    EXPECT_EQ(site.open_sessions(), 1u);
    ASSERT_TRUE(host->close(clock));
    EXPECT_EQ(site.open_sessions(), 0u);
    EXPECT_EQ(peers.link->closes, 2);
}

TEST_F(OverFakeSite, AHostClosingAfterTheSessionLifeStillDeletesTheMailbox) {
    connect();
    clock.now += 600;  // a long transfer
    const auto closed = host->close(clock);
    // The error says that the session ran out, not that closing was left undone: the state is
    // Closed and the mailbox is gone all the same.
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().display_text(), "the signalling session expired");
    EXPECT_EQ(host->status().state, DriverState::Closed);
    EXPECT_EQ(site.open_sessions(), 0u);
}

TEST_F(OverFakeSite, ANeverConnectedHostRevokesAndDeletes) {
    ASSERT_TRUE(host->close(clock));
    EXPECT_EQ(host->session().state(), kavelon_signaling::SignalingState::Revoked);
    EXPECT_EQ(site.open_sessions(), 0u);
}

TEST(DriverJoin, AMalformedInviteIsRefused) {
    const auto transport = std::make_shared<RecordingTransport>();
    const SignalingClient client(transport, "https://site.test", "");
    TestClock clock;
    for (const char* invite : {"", "a/b", "has space"}) {
        const auto d = InternetDriver::join(client, invite, TransportConfig{}, RelayConsent::Denied, std::nullopt, clock);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().display_text(), "the signalling message is malformed");
    }
    // The invite is checked before the network is used, so a malformed one costs no request.
    EXPECT_TRUE(transport->requests().empty());
}

}  // namespace
}  // namespace kavelon_delivery
