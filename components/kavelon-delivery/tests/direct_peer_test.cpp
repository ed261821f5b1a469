// Two real peers in one process, inside a private network namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "kavelon_delivery/p2p/reachability.hpp"
#include "kavelon_delivery/p2p/transport.hpp"
#include "loopback_pair.hpp"
#include "private_network.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::run_in_private_network;

using testing::LoopbackPair;

std::optional<std::vector<std::uint8_t>> next_message(DirectPeer& peer, std::chrono::milliseconds wait = 60s) {
    return testing::next_message(peer, wait);
}

TEST(DirectPeerLoopback, OpensAndCarriesMessagesInOrder) {
    EXPECT_EQ(run_in_private_network([] {
                  auto pair = LoopbackPair::make();
                  ASSERT_TRUE(pair.host && pair.joiner);
                  ASSERT_TRUE(pair.connect()) << pair.failure;
                  EXPECT_GT(pair.host->max_message_size(), 0u);
                  EXPECT_GT(pair.joiner->max_message_size(), 0u);
                  ASSERT_FALSE(pair.payloads.empty());
                  for (const auto& bytes : pair.payloads) {
                      const std::string json(bytes.begin(), bytes.end());
                      for (const char* key : {"\"candidate\":", "\"sdpMid\":", "\"sdpMLineIndex\":",
                                              "\"usernameFragment\":", "\"url\":null"})
                          EXPECT_NE(json.find(key), std::string::npos) << json;
                      const auto c = Candidate::from_signaling(bytes);
                      ASSERT_TRUE(c) << json;
                      EXPECT_EQ(c->kind, CandidateKind::Host);
                      EXPECT_EQ(c->address, (decltype(c->address){std::array<std::uint8_t, 4>{127, 0, 0, 1}}));
                  }
                  std::vector<std::uint8_t> small(9), large(65536);
                  // The fills differ so that neither message passes for the other: large holds i *
                  // 7 cut to a byte (index 37 gives 259, stored as 3), small holds 1 to 9.
                  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
                  for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<std::uint8_t>(i + 1);
                  ASSERT_TRUE(pair.host->send(small));
                  ASSERT_TRUE(pair.host->send(large));
                  ASSERT_TRUE(pair.joiner->send(small));
                  EXPECT_EQ(next_message(*pair.joiner), small);
                  EXPECT_EQ(next_message(*pair.joiner), large);
                  EXPECT_EQ(next_message(*pair.host), small);
                  // Taking a message from the queue does not by itself lower the count, as
                  // SharedQueue.ByteBudget shows. Zero here means that the receiving path also
                  // released the 9 + 65536 = 65545 bytes it handed out.
                  EXPECT_EQ(pair.joiner->shared()->budget_used(), 0u);
                  pair.host->close();
                  // close() has done its work by the time it returns: no wait is needed before the
                  // state reads Closed and a send is refused.
                  EXPECT_EQ(pair.host->link_state(), LinkState::Closed);
                  EXPECT_FALSE(pair.host->send(small));
                  // The other side hears of it and sends no more.
                  EXPECT_FALSE(pair.joiner->channel_open());
                  EXPECT_FALSE(pair.joiner->send(small));
              }),
              0);
}

// A peer dropped without close (a run that ends early) still tells the
// other side, which would otherwise wait for frames that never come.
TEST(DirectPeerLoopback, DroppingAPeerClosesTheChannelForTheOtherSide) {
    EXPECT_EQ(run_in_private_network([] {
                  for (int round = 0; round < 3; ++round) {
                      auto pair = LoopbackPair::make();
                      ASSERT_TRUE(pair.host && pair.joiner);
                      ASSERT_TRUE(pair.connect()) << pair.failure;
                      std::vector<std::uint8_t> bytes(64, 5);
                      ASSERT_TRUE(pair.joiner->send(bytes));
                      ASSERT_EQ(next_message(*pair.host), bytes);
                      // Only the destructor runs here, close() is not called. The message that
                      // arrived just before proves that the channel worked, so a Closed event
                      // cannot stem from a failed setup.
                      pair.joiner.reset();
                      const auto dropped = std::chrono::steady_clock::now();
                      std::optional<Incoming::Kind> heard;
                      while (!heard && std::chrono::steady_clock::now() - dropped < 5s) {
                          // Waits of 100 ms let the loop look at its 5 s limit. An Open event
                          // still queued from the setup is passed over; the first event of another
                          // kind ends the search.
                          if (auto e = pair.host->receive(100ms); e && e->kind != Incoming::Kind::Open) heard = e->kind;
                      }
                      // An optional that is still empty never equals a Kind, so silence until the
                      // limit fails here too.
                      EXPECT_EQ(heard, Incoming::Kind::Closed) << "round " << round;
                      EXPECT_FALSE(pair.host->channel_open());
                  }
              }),
              0);
}

TEST(DirectPeerLoopback, AChannelOfAnotherLabelNeverOpens) {
    EXPECT_EQ(run_in_private_network([] {
                  auto pair = LoopbackPair::make("other");
                  ASSERT_TRUE(pair.host && pair.joiner);
                  // The channel gets 6 s in which it must not open. The sleep inside the condition
                  // keeps repeated looks from spinning.
                  EXPECT_FALSE(pair.negotiate(6s, [&] {
                      std::this_thread::sleep_for(50ms);
                      return pair.joiner->shared()->is_open();
                  }));
                  EXPECT_FALSE(pair.joiner->shared()->is_open());
                  std::vector<std::uint8_t> bytes(4, 1);
                  EXPECT_FALSE(pair.joiner->send(bytes));
              }),
              0);
}

TEST(DirectPeerLoopback, RefusesSdpItCannotUse) {
    EXPECT_EQ(run_in_private_network([] {
                  auto peer = DirectPeer::build(testing::loopback_config());
                  ASSERT_TRUE(peer);
                  // Proper session lines but no media section: unlike the garbage string it reads
                  // as SDP, yet it holds nothing to negotiate.
                  const std::string no_media = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
                  for (const std::string& sdp : {std::string("garbage"), no_media}) {
                      const auto a = (*peer)->answer(sdp);
                      ASSERT_FALSE(a) << sdp;
                      EXPECT_EQ(a.error().display_text(),
                                "the transport configuration is invalid: the offer SDP could not be parsed");
                      const auto b = (*peer)->accept_answer(sdp);
                      ASSERT_FALSE(b);
                      EXPECT_EQ(b.error().display_text(),
                                "the transport configuration is invalid: the answer SDP could not be parsed");
                  }
                  // A wait of 0 ms only looks at what is there: the four refusals above left no
                  // event behind, and an empty queue is reported as OpenTimeout.
                  const auto quiet = (*peer)->next_event(0ms);
                  ASSERT_FALSE(quiet);
                  EXPECT_EQ(quiet.error().kind, transport::TransportError::Kind::OpenTimeout);
              }),
              0);
}

TEST(DirectPeerLoopback, LargeSendKeepsTheStacksBufferBounded) {
    EXPECT_EQ(run_in_private_network([] {
                  auto pair = LoopbackPair::make();
                  ASSERT_TRUE(pair.host && pair.joiner);
                  ASSERT_TRUE(pair.connect()) << pair.failure;
                  constexpr std::size_t kMessages = 4096;  // 256 MiB of 65536-byte messages
                  std::atomic<std::size_t> received{0};
                  std::atomic<bool> in_order{true};
                  // The thread is declared after the atomics it writes to, so if an ASSERT leaves
                  // the lambda early, the jthread's destructor joins it while they still exist.
                  std::jthread reader([&] {
                      for (std::size_t i = 0; i < kMessages; ++i) {
                          const auto m = next_message(*pair.joiner);
                          // The first byte carries the index modulo 256, so message 256 starts
                          // with 0 again. A wrong message ends the reading, and the count checked
                          // below then falls short.
                          if (!m || m->size() != 65536 || (*m)[0] != static_cast<std::uint8_t>(i)) {
                              in_order = false;
                              return;
                          }
                          ++received;
                      }
                  });
                  std::vector<std::uint8_t> message(65536);
                  std::size_t worst = 0;
                  for (std::size_t i = 0; i < kMessages; ++i) {
                      message[0] = static_cast<std::uint8_t>(i);
                      ASSERT_TRUE(pair.host->send(message)) << i;
                      worst = std::max(worst, pair.host->buffered_amount());
                  }
                  reader.join();
                  EXPECT_TRUE(in_order);
                  EXPECT_EQ(received.load(), kMessages);
                  // A send admitted just under the bound can pass it by its own length, hence the
                  // 65536 bytes on top.
                  EXPECT_LE(worst, DirectPeer::SEND_BOUND + message.size());
              }),
              0);
}

// The other side gone without a word (its stack stopped, the network lost)
// while sends wait for room that its acknowledgements would make: closing
// still ends, rather than wait the minutes until the association gives up.
TEST(DirectPeerLoopback, CloseReturnsWhileSendsWaitForASilentPeer) {
    EXPECT_EQ(run_in_private_network([] {
                  auto pair = LoopbackPair::make();
                  ASSERT_TRUE(pair.host && pair.joiner);
                  ASSERT_TRUE(pair.connect()) << pair.failure;
                  // From here nothing reaches the other side and no acknowledgement comes back,
                  // although both peers are still alive in this process.
                  ASSERT_TRUE(testing::set_loopback(false));
                  // Three times the association's own send buffer, below the
                  // bound at which send() itself would wait.
                  std::vector<std::uint8_t> message(65536, 7);
                  for (std::size_t sent = 0; sent < 3 * 1024 * 1024; sent += message.size())
                      ASSERT_TRUE(pair.host->send(message)) << sent;
                  // The promise is shared with the thread because a detached closer may set it
                  // after this function has returned.
                  auto closed = std::make_shared<std::promise<void>>();
                  auto done = closed->get_future();
                  std::thread closer([host = pair.host.get(), closed] {
                      host->close();
                      closed->set_value();
                  });
                  // Waiting with a limit before the join turns a close that hangs into a failure.
                  // The thread must then be detached, since destroying a joinable std::thread
                  // terminates the process.
                  if (done.wait_for(60s) != std::future_status::ready) {
                      ADD_FAILURE() << "close() still waits after 60 s";
                      closer.detach();
                      (void)pair.host.release();  // the waiting close still uses it
                      return;
                  }
                  closer.join();
                  EXPECT_EQ(pair.host->link_state(), LinkState::Closed);
                  EXPECT_FALSE(pair.host->channel_open());
              }),
              0);
}

TEST(SharedQueue, ByteBudget) {
    // The budget is 8388608 bytes. 8388600 + 16 would pass it, so the 16-byte message is dropped
    // and a Failed entry takes its place in the order; 8388600 + 8 fits exactly. queue() returns
    // true in all three cases, so its caller does not learn of the dropped message from the
    // result.
    Shared shared;
    ASSERT_TRUE(shared.queue({Incoming::Kind::Message, std::vector<std::uint8_t>(8'388'600), {}}));
    ASSERT_TRUE(shared.queue({Incoming::Kind::Message, std::vector<std::uint8_t>(16), {}}));
    ASSERT_TRUE(shared.queue({Incoming::Kind::Message, std::vector<std::uint8_t>(8), {}}));
    EXPECT_EQ(shared.budget_used(), 8'388'608u);
    EXPECT_EQ(shared.take(0ms)->bytes.size(), 8'388'600u);
    const auto refused = shared.take(0ms);
    EXPECT_EQ(refused->kind, Incoming::Kind::Failed);
    EXPECT_EQ(refused->reason, "the peer queued more than 8388608 bytes");
    EXPECT_EQ(shared.take(0ms)->bytes.size(), 8u);
    EXPECT_FALSE(shared.take(0ms));
    // take() hands messages out without giving their bytes back; release() does that, and the 8
    // bytes of the last message stay counted.
    shared.release(8'388'600);
    EXPECT_EQ(shared.budget_used(), 8u);
    shared.stop_receiving();
    // After stop_receiving() even an event without bytes is turned away, so the budget is not the
    // cause.
    EXPECT_FALSE(shared.queue({Incoming::Kind::Open, {}, {}}));
}

TEST(CandidatePayload, DecodeAndEncode) {
    const CandidateRecord record{"candidate:1 1 udp 2 127.0.0.1 9 typ host", "0", 0, "ufrag"};
    const auto bytes = transport::encode_candidate(record);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              R"({"candidate":"candidate:1 1 udp 2 127.0.0.1 9 typ host","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"ufrag","url":null})");
    // The text compared above fixes the order of the keys; this line adds that decoding gives back
    // an equal record, with the null url accepted.
    EXPECT_EQ(transport::decode_candidate(bytes).value(), record);
    // Text that is no JSON, an object without a candidate, a candidate that is a number and an
    // array in place of an object all end in the same error.
    for (const std::string& bad : {std::string(), std::string("garbage"), std::string(R"({"sdpMid":"0"})"),
                                  std::string(R"({"candidate":7})"), std::string(R"(["candidate"])")}) {
        const auto r = transport::decode_candidate({reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().display_text(), "the ICE candidate is malformed");
    }
}

}  // namespace
}  // namespace kavelon_delivery
