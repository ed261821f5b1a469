// Two real peers meet through the loopback fake site, confirm their codes and
// move a batch, inside a private network namespace.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include <kavelon_base/temp_dir.hpp>
#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/fake_site.hpp>
#include <kavelon_signaling/clock.hpp>

#include "kavelon_delivery/p2p/file_transfer.hpp"
#include "private_network.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TransportConfig loopback_only() {
    TransportConfig config;
    config.local_udp_addresses = {"127.0.0.1:0"};
    config.ice_servers = {IceServer{{"stun:127.0.0.1:3478"}, "", ""}};
    return config;
}

// The digest is taken from the bytes in memory, not from the file read back, so it states what was
// meant to be written. The generator is passed by reference: each file continues the same
// sequence, so contents differ between files but repeat from run to run. A size of 0 gives an
// empty file and the hash of no input.
OutgoingFile write_source(const fs::path& folder, const std::string& name, std::size_t size, std::mt19937& rng) {
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a sender.
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    Sha256Hasher h;
    h.update(bytes);
    return {name, folder / name, size, std::move(h).finish()};
}

// A path that cannot be opened reads as an empty string. For empty.jpg it is therefore the entry
// count at the end of the test that tells a received empty file from a missing one.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sender confirms at once and starts; the receiver confirms only once
// more than the queue's budget has come, which its spool keeps out of
// memory meanwhile.
TEST(InternetLoopback, ABatchArrivesVerifiedAfterALateConfirmation) {
    // An ASSERT inside the lambda returns from the lambda alone; the test's verdict is the number
    // compared with 0.
    EXPECT_EQ(testing::run_in_private_network([] {
                  kavelon_http_testing::FakeSite site;
                  site.require_token("tok");
                  const auto http = kavelon_http::NetworkTransport::create().value();
                  const kavelon_signaling::SystemClock clock;
                  auto host = InternetDriver::host(SignalingClient(http, site.base_url(), "tok"), loopback_only(),
                                                   RelayConsent::Denied, std::nullopt, clock);
                  ASSERT_TRUE(host) << host.error().display_text();
                  // The joiner carries no token, unlike the host, and finds the session by the id
                  // the host was given.
                  auto joiner = InternetDriver::join(SignalingClient(http, site.base_url(), ""), (*host)->session_id(),
                                                     loopback_only(), RelayConsent::Denied, std::nullopt, clock);
                  ASSERT_TRUE(joiner);
                  // One thread steps both drivers in turn, since neither can connect without the
                  // other's progress. The deadline ends a stuck handshake, and the two state
                  // checks after the loop then report which side failed.
                  const auto deadline = std::chrono::steady_clock::now() + 2min;
                  while (std::chrono::steady_clock::now() < deadline &&
                         !((*host)->status().state == DriverState::Connected &&
                           (*joiner)->status().state == DriverState::Connected)) {
                      const auto a = (*host)->step(clock);
                      ASSERT_TRUE(a) << a.error().display_text();
                      const auto b = (*joiner)->step(clock);
                      ASSERT_TRUE(b) << b.error().display_text();
                      std::this_thread::sleep_for(20ms);
                  }
                  ASSERT_EQ((*host)->status().state, DriverState::Connected);
                  ASSERT_EQ((*joiner)->status().state, DriverState::Connected);

                  kavelon_base::TempDir sources{"kavelon-send-"}, inbox{"kavelon-inbox-"};
                  // The spool goes into the inbox itself, so the directory count at the end would
                  // also notice a spool left behind.
                  ASSERT_TRUE((*joiner)->spool_into(inbox.path()));
                  // Each side derives the code from its own key and session id, so equal codes
                  // show that both hold the same key. At this point only the host confirms.
                  const auto code = (*host)->session_key()->confirmation_code((*host)->session_id());
                  EXPECT_EQ(code, (*joiner)->session_key()->confirmation_code((*joiner)->session_id()));
                  ASSERT_TRUE((*host)->confirm(code));

                  std::mt19937 rng(3);
                  // The first file is sent whole before any acknowledgement is awaited.
                  const std::vector<OutgoingFile> files = {
                      write_source(sources.path(), "batch.raw", 64 * 1024 * 1024, rng),
                      write_source(sources.path(), "empty.jpg", 0, rng),
                      write_source(sources.path(), "large.jpg", 1'500'000, rng),
                      write_source(sources.path(), "small.jpg", 77, rng),
                  };
                  // The flag stays false: this batch is meant to run to its end.
                  std::atomic<bool> cancel{false};
                  std::optional<std::expected<BatchOutcome, TransferError>> sent;
                  // Sending needs its own thread because the receiver has to be confirmed and
                  // drained while the batch is under way. The result is written there and read
                  // here after the join, so it needs no lock.
                  std::thread sender([&] { sent = send_batch(**host, **host, files, 65512, cancel, {}); });
                  // The first file alone is 64 MiB, so the 8 MiB mark can be passed with no
                  // acknowledgement from the receiver.
                  for (const auto late = std::chrono::steady_clock::now() + 2min;
                       (*joiner)->spooled_bytes() <= 8u * 1024 * 1024 && std::chrono::steady_clock::now() < late;) {
                      std::this_thread::sleep_for(20ms);
                  }
                  EXPECT_GT((*joiner)->spooled_bytes(), 8u * 1024 * 1024);  // more than the queue budget waited
                  ASSERT_TRUE((*joiner)->confirm(code));
                  const auto received = receive_batch(**joiner, **joiner, inbox.path(), 2min, {}, statvfs_free_space(),
                                                      (*joiner)->spooled_bytes());
                  // Joined before the results are asserted: an ASSERT that returned with the
                  // thread still joinable would end the whole program.
                  sender.join();
                  ASSERT_TRUE(received) << received.error().display_text();
                  ASSERT_TRUE(*sent) << sent->error().display_text();
                  for (const auto& f : files) EXPECT_EQ(read_file(inbox.path() / f.name), read_file(f.path)) << f.name;
                  EXPECT_TRUE((*joiner)->close(clock));
                  EXPECT_TRUE((*host)->close(clock));
                  EXPECT_EQ(site.open_sessions(), 0u);  // the host's delete arrived
                  std::size_t entries = 0;
                  for ([[maybe_unused]] const auto& e : fs::directory_iterator(inbox.path())) ++entries;
                  EXPECT_EQ(entries, files.size());  // no spool or part file left
              }),
              0);
}

}  // namespace
}  // namespace kavelon_delivery
