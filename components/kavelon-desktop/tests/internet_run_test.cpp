// The internet send and receive runs between two real peers over the
// loopback fake site, inside a private network namespace.
#include "kavelon_desktop/delivery/internet_run.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <kavelon_base/temp_dir.hpp>
#include <kavelon_delivery/hash.hpp>
#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/fake_site.hpp>
#include <kavelon_signaling/clock.hpp>

#include "private_network.hpp"

namespace kavelon_desktop::internet {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kavelon_delivery::OutgoingFile;
using kavelon_http_testing::FakeSite;
using kavelon_http_testing::LoggedRequest;

const std::string kToken = "tok-7f3a9c";
const std::string kHttpsOnly = "токен передаётся только по https://; http:// допустим лишь для localhost";
const std::string kWrongCode = "код не совпал: проверьте цифры на втором экране";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `size` bytes of a repeated random MiB, so large files cost little to make.
void write_random(const fs::path& path, std::uint64_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string piece(std::min<std::uint64_t>(size, 1 << 20), '\0');
    for (auto& b : piece) b = static_cast<char>(rng());
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t done = 0; done < size; done += piece.size())
        out.write(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(piece.size(), size - done)));
}

std::vector<fs::path> folder_entries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Copies the sources into the staging folder, as the frame preparation does.
struct CopyPrepare {
    std::vector<fs::path> sources;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    std::expected<std::vector<OutgoingFile>, std::string> operator()(const fs::path& staging,
                                                                     const std::atomic<bool>&) const {
        ++*calls;
        std::vector<OutgoingFile> out;
        for (const auto& source : sources) {
            const auto target = staging / source.filename();
            std::error_code ec;
            fs::copy_file(source, target, ec);
            if (ec) return std::unexpected(source.filename().string() + ": " + ec.message());
            const std::string bytes = read_file(target);
            kavelon_delivery::Sha256Hasher h;
            h.update(bytes);
            out.push_back({source.filename().string(), target, bytes.size(), std::move(h).finish()});
        }
        return out;
    }
};

template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Every phase a run shows, in order, as the window's polling would see it.
class PhaseLog {
public:
    explicit PhaseLog(Handles handles) : handles_(std::move(handles)), thread_([this] { watch(); }) {}
    ~PhaseLog() { stop(); }
    std::vector<Phase> stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return phases_;
    }

private:
    void watch() {
        while (!done_) {
            const Phase p = handles_->progress().phase;
            if (phases_.empty() || phases_.back() != p) phases_.push_back(p);
            std::this_thread::sleep_for(1ms);
        }
    }
    Handles handles_;
    std::vector<Phase> phases_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// One run on the runtime's pool, with a flag for its end.
struct Started {
    Handles handles;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    [[nodiscard]] bool wait_end(std::chrono::milliseconds limit = 60s) const {
        return wait_until([&] { return ended->load(); }, limit);
    }
};

Started start_send(kavelon_delivery::Runtime& runtime, Request request, const fs::path& staging, Prepare prepare,
                   std::uint64_t frames) {
    Started s{std::make_shared<RunState>(frames)};
    runtime.spawn_blocking([=, ended = s.ended, handles = s.handles] {
        run(request, handles, staging, prepare, RunOptions{{"127.0.0.1:0"}});
        *ended = true;
    });
    return s;
}

Started start_receive(kavelon_delivery::Runtime& runtime, Request request) {
    Started s{std::make_shared<RunState>(0)};
    runtime.spawn_blocking([&runtime, request, ended = s.ended, handles = s.handles] {
        run_receive(runtime, request, handles, RunOptions{{"127.0.0.1:0"}});
        *ended = true;
    });
    return s;
}

Request send_request(const FakeSite& site, std::uint64_t wait = 300) {
    Request r;
    r.service_url = site.base_url();
    r.token = kToken;
    r.peer_wait_secs = wait;
    return r;
}

Request receive_request(const FakeSite& site, std::string invite, const fs::path& folder) {
    Request r;
    r.service_url = site.base_url();
    r.invite_code = "  " + invite + " ";
    r.receive_dir = folder;
    return r;
}

std::size_t count(const FakeSite& site, std::string_view method, std::string_view path_part) {
    std::size_t n = 0;
    for (const auto& r : const_cast<FakeSite&>(site).server().requests())
        n += r.method == method && r.target.find(path_part) != std::string::npos;
    return n;
}

// What every real-peer test needs in the namespace child.
struct Net {
    Net() {
        ::setenv("KAVELON_STUN", std::string(FakeSite::kLoopbackStun).c_str(), 1);
        site.require_token(kToken);
    }
    FakeSite site;
    kavelon_delivery::Runtime runtime;
    kavelon_base::TempDir sources{"kavelon-net-src-"}, stage_root{"kavelon-net-stage-"}, inbox{"kavelon-net-in-"};

    fs::path staging() { return make_staging(stage_root.path(), "internet").value(); }
};

std::string wrong(std::string code) {
    code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
    return code;
}

TEST(RunState, KeepsOnlyTheLastTrimmedCode) {
    RunState state(3);
    EXPECT_EQ(state.progress().phase, Phase::Opening);
    EXPECT_EQ(state.progress().files_total, 3u);
    EXPECT_EQ(state.take_code(), std::nullopt);
    state.offer_code(" 111111 ");
    state.offer_code("\t222222\n");
    EXPECT_EQ(state.take_code(), "222222");
    EXPECT_EQ(state.take_code(), std::nullopt);
}

TEST(Staging, NewPrivateFolderNeverReusingANameOrLink) {
    kavelon_base::TempDir root, outside;
    ASSERT_EQ(::symlink(outside.path().c_str(), (root.path() / "internet-0").c_str()), 0);
    fs::create_directory(root.path() / "internet-1");
    const auto made = make_staging(root.path(), "internet");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, root.path() / "internet-2");
    struct stat st{};
    ASSERT_EQ(::lstat(made->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(make_staging(root.path() / "missing", "internet"));
}

TEST(Staging, RemovalNeverFollowsALink) {
    kavelon_base::TempDir root, outside;
    std::ofstream(outside.path() / "keep.jpg") << "mine";
    const auto folder = make_staging(root.path(), "internet").value();
    fs::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "a.jpg") << "a";
    std::ofstream(folder / "b.jpg") << "b";
    fs::create_directory_symlink(outside.path(), folder / "link");
    fs::create_directory_symlink(outside.path(), folder / "sub" / "link");
    remove_staging(folder);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(read_file(outside.path() / "keep.jpg"), "mine");
    // A staging path that became a link loses the link only.
    fs::create_directory_symlink(outside.path(), root.path() / "internet-9");
    remove_staging(root.path() / "internet-9");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "internet-9")));
    EXPECT_EQ(read_file(outside.path() / "keep.jpg"), "mine");
    remove_staging(root.path() / "never-made");  // ignored
}

// Fails before the network: nothing prepared, no request anywhere.
TEST(InternetRun, InputProblemsFailBeforeAnyRequest) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  kavelon_delivery::Runtime runtime;
                  kavelon_base::TempDir root, inbox;
                  std::ofstream(root.path() / "file") << "x";
                  struct Case {
                      bool send;
                      std::string url, invite;
                      std::optional<fs::path> folder;
                      std::string text;
                  };
                  const std::vector<Case> cases = {
                      {true, "http://192.168.1.5", "", {}, kHttpsOnly},
                      {false, "http://192.168.1.5", "sess-1", inbox.path(), kHttpsOnly},
                      {false, "http://127.0.0.1:9", "  ", inbox.path(), "нет кода приглашения"},
                      {false, "http://127.0.0.1:9", "sess-1", std::nullopt, "не выбрана папка для приёма"},
                      {false, "http://127.0.0.1:9", "sess-1", root.path() / "file" / "in",
                       "папка для приёма не создана: Not a directory"},
                  };
                  for (const auto& c : cases) {
                      CopyPrepare prepare;
                      Request r;
                      r.service_url = c.url;
                      r.token = kToken;
                      r.invite_code = c.invite;
                      r.receive_dir = c.folder;
                      auto handles = std::make_shared<RunState>(1);
                      const auto staging = make_staging(root.path(), "internet").value();
                      if (c.send) run(r, handles, staging, prepare);
                      else run_receive(runtime, r, handles);
                      EXPECT_EQ(handles->progress().phase, Phase::Failed) << c.text;
                      EXPECT_EQ(handles->progress().error, c.text);
                      EXPECT_EQ(prepare.calls->load(), 0);
                      if (c.send) {
                          EXPECT_FALSE(fs::exists(staging));
                      }
                  }
              }),
              0);
}

// The whole road: the sender confirms ten seconds before the receiver,
// which first types a wrong code; a 64 MiB batch arrives byte for byte.
TEST(InternetRun, SendAndReceiveEndToEnd) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [] {
                      Net net;
                      const std::vector<std::pair<std::string, std::uint64_t>> made = {
                          {"batch.raw", 64u << 20}, {"empty.jpg", 0}, {"IMG_0001.jpg", 1'500'000}, {"small.jpg", 77}};
                      CopyPrepare prepare;
                      std::uint64_t total = 0;
                      for (std::size_t i = 0; i < made.size(); ++i) {
                          write_random(net.sources.path() / made[i].first, made[i].second, static_cast<unsigned>(i));
                          prepare.sources.push_back(net.sources.path() / made[i].first);
                          total += made[i].second;
                      }
                      const auto staging = net.staging();
                      auto sender = start_send(net.runtime, send_request(net.site), staging, prepare, made.size());
                      PhaseLog sender_log(sender.handles);
                      ASSERT_TRUE(wait_until([&] { return sender.handles->progress().phase == Phase::Invite; }));
                      const auto invite = sender.handles->progress().invite_code;
                      // The first session the fake site issues.
                      EXPECT_EQ(invite, "sess-1_9e37");
                      auto receiver = start_receive(net.runtime, receive_request(net.site, *invite, net.inbox.path()));
                      PhaseLog receiver_log(receiver.handles);
                      ASSERT_TRUE(wait_until([&] {
                          return sender.handles->progress().phase == Phase::Confirm &&
                                 receiver.handles->progress().phase == Phase::Confirm;
                      }));
                      const auto code = sender.handles->progress().confirmation_code.value();
                      EXPECT_EQ(code.size(), 6u);
                      EXPECT_EQ(receiver.handles->progress().confirmation_code, code);

                      sender.handles->offer_code(code);
                      ASSERT_TRUE(wait_until([&] { return sender.handles->progress().phase == Phase::Transferring; }));
                      receiver.handles->offer_code(wrong(code));
                      ASSERT_TRUE(wait_until([&] { return receiver.handles->progress().error == kWrongCode; }));
                      EXPECT_EQ(receiver.handles->progress().phase, Phase::Confirm);
                      std::this_thread::sleep_for(10s);
                      receiver.handles->offer_code(code);
                      ASSERT_TRUE(receiver.wait_end(120s));
                      ASSERT_TRUE(sender.wait_end(120s));

                      const auto sent = sender.handles->progress();
                      EXPECT_EQ(sent.phase, Phase::Done) << sent.error.value_or("");
                      EXPECT_EQ(sent.error, std::nullopt);
                      EXPECT_EQ(sent.files_done, made.size());
                      EXPECT_EQ(sent.files_total, made.size());
                      EXPECT_EQ(sent.bytes_done, total);
                      EXPECT_EQ(sent.confirmation_code, code);
                      const auto got = receiver.handles->progress();
                      EXPECT_EQ(got.phase, Phase::Done) << got.error.value_or("");
                      EXPECT_EQ(got.error, std::nullopt);
                      EXPECT_EQ(got.confirmation_code, std::nullopt);
                      EXPECT_EQ(got.files_done, made.size());
                      EXPECT_EQ(got.bytes_done, total);
                      const std::vector<Phase> road = {Phase::Opening, Phase::Invite, Phase::Confirm,
                                                       Phase::Transferring, Phase::Done};
                      EXPECT_EQ(sender_log.stop(), road);
                      EXPECT_EQ(receiver_log.stop(), road);

                      std::vector<fs::path> names;
                      for (const auto& [name, size] : made) {
                          EXPECT_EQ(read_file(net.inbox.path() / name), read_file(net.sources.path() / name)) << name;
                          names.emplace_back(name);
                      }
                      std::sort(names.begin(), names.end());
                      EXPECT_EQ(folder_entries(net.inbox.path()), names);  // no spool or part file left
                      EXPECT_FALSE(fs::exists(staging));
                      EXPECT_EQ(count(net.site, "DELETE", "/api/v1/signaling/sessions/"), 1u);
                      EXPECT_EQ(net.site.open_sessions(), 0u);
                      // Only the sender asked for ICE servers, with its token.
                      const auto requests = net.site.server().requests();
                      std::size_t ice = 0;
                      for (const auto& r : requests) {
                          if (r.target != "/api/v1/delivery/ice") continue;
                          ++ice;
                          EXPECT_EQ(r.header("authorization"), "Bearer " + kToken);
                      }
                      EXPECT_EQ(ice, 1u);
                  },
                  300),
              0);
}

TEST(InternetRun, APeerWaitOfZeroEndsAfterASecond) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  write_random(net.sources.path() / "a.jpg", 10, 1);
                  const auto staging = net.staging();
                  const auto began = std::chrono::steady_clock::now();
                  auto sender = start_send(net.runtime, send_request(net.site, 0), staging,
                                           CopyPrepare{{net.sources.path() / "a.jpg"}}, 1);
                  ASSERT_TRUE(sender.wait_end());
                  EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
                  EXPECT_EQ(sender.handles->progress().phase, Phase::Failed);
                  EXPECT_EQ(sender.handles->progress().error, "второе устройство не подключилось за отведённое время");
                  EXPECT_FALSE(fs::exists(staging));
                  EXPECT_EQ(net.site.open_sessions(), 0u);
              }),
              0);
}

// Stop while the sender waits for a peer: it ends by the next pass, shows
// nothing new, polls no more and takes its session and staging folder away.
TEST(InternetRun, StopDuringThePeerWait) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  write_random(net.sources.path() / "a.jpg", 10, 1);
                  const auto staging = net.staging();
                  auto sender = start_send(net.runtime, send_request(net.site), staging,
                                           CopyPrepare{{net.sources.path() / "a.jpg"}}, 1);
                  ASSERT_TRUE(wait_until([&] { return count(net.site, "GET", "/messages") >= 2; }));
                  const auto before = sender.handles->progress();
                  sender.handles->cancel();
                  ASSERT_TRUE(sender.wait_end(2s));
                  EXPECT_EQ(sender.handles->progress(), before);
                  EXPECT_EQ(before.phase, Phase::Invite);
                  const auto polls = count(net.site, "GET", "/messages");
                  std::this_thread::sleep_for(600ms);
                  EXPECT_EQ(count(net.site, "GET", "/messages"), polls);
                  EXPECT_FALSE(fs::exists(staging));
                  EXPECT_EQ(net.site.open_sessions(), 0u);
              }),
              0);
}

// Stop on either side while both wait for the codes: each run ends by the
// next pass and publishes nothing.
TEST(InternetRun, StopDuringTheConfirmationWait) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  write_random(net.sources.path() / "a.jpg", 10, 1);
                  const auto staging = net.staging();
                  auto sender = start_send(net.runtime, send_request(net.site), staging,
                                           CopyPrepare{{net.sources.path() / "a.jpg"}}, 1);
                  ASSERT_TRUE(wait_until([&] { return sender.handles->progress().invite_code.has_value(); }));
                  auto receiver = start_receive(
                      net.runtime, receive_request(net.site, *sender.handles->progress().invite_code, net.inbox.path()));
                  ASSERT_TRUE(wait_until([&] {
                      return sender.handles->progress().phase == Phase::Confirm &&
                             receiver.handles->progress().phase == Phase::Confirm;
                  }));
                  const auto code = *sender.handles->progress().confirmation_code;
                  EXPECT_EQ(receiver.handles->progress().confirmation_code, code);
                  const auto seen = receiver.handles->progress();
                  receiver.handles->cancel();
                  ASSERT_TRUE(receiver.wait_end(2s));
                  EXPECT_EQ(receiver.handles->progress(), seen);
                  const auto polls = count(net.site, "GET", "/messages");
                  const auto shown = sender.handles->progress();
                  sender.handles->cancel();
                  ASSERT_TRUE(sender.wait_end(2s));
                  EXPECT_EQ(sender.handles->progress(), shown);
                  EXPECT_EQ(count(net.site, "GET", "/messages"), polls);
                  EXPECT_FALSE(fs::exists(staging));
                  EXPECT_TRUE(folder_entries(net.inbox.path()).empty());  // the spool went with the driver
              }),
              0);
}

// The receiver is stopped inside the batch, in the middle of a large file:
// it ends at once, writes nothing further, leaves no part or spool file and
// publishes nothing; the sender sees the channel close.
TEST(InternetRun, StopInTheMiddleOfAReceivedFile) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [] {
                      Net net;
                      write_random(net.sources.path() / "first.jpg", 300'000, 1);
                      write_random(net.sources.path() / "large.raw", 256u << 20, 2);
                      const auto staging = net.staging();
                      auto sender = start_send(
                          net.runtime, send_request(net.site), staging,
                          CopyPrepare{{net.sources.path() / "first.jpg", net.sources.path() / "large.raw"}}, 2);
                      ASSERT_TRUE(wait_until([&] { return sender.handles->progress().invite_code.has_value(); }));
                      auto receiver = start_receive(net.runtime, receive_request(net.site, *sender.handles->progress().invite_code,
                                                                                 net.inbox.path()));
                      ASSERT_TRUE(wait_until([&] { return receiver.handles->progress().confirmation_code.has_value(); }));
                      const auto code = *receiver.handles->progress().confirmation_code;
                      sender.handles->offer_code(code);
                      receiver.handles->offer_code(code);
                      ASSERT_TRUE(wait_until([&] { return receiver.handles->progress().files_done == 1; }));
                      const auto seen = receiver.handles->progress();
                      receiver.handles->cancel();
                      ASSERT_TRUE(receiver.wait_end(3s));
                      EXPECT_EQ(receiver.handles->progress(), seen);
                      EXPECT_EQ(seen.phase, Phase::Transferring);
                      EXPECT_EQ(folder_entries(net.inbox.path()), std::vector<fs::path>{"first.jpg"});
                      ASSERT_TRUE(sender.wait_end(30s));
                      EXPECT_EQ(sender.handles->progress().phase, Phase::Failed);
                      EXPECT_EQ(sender.handles->progress().files_done, 1u);
                      EXPECT_FALSE(fs::exists(staging));
                      EXPECT_EQ(folder_entries(net.inbox.path()), std::vector<fs::path>{"first.jpg"});
                  },
                  300),
              0);
}

// Between two connected drivers: codes typed before the wait are tried in
// its first pass, and of two only the second.
TEST(InternetRun, CodesTypedBeforeTheConfirmationWait) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  const auto http = kavelon_http::NetworkTransport::create().value();
                  const kavelon_signaling::SystemClock clock;
                  kavelon_delivery::TransportConfig config;
                  config.local_udp_addresses = {"127.0.0.1:0"};
                  using kavelon_delivery::InternetDriver;
                  auto host = InternetDriver::host(kavelon_delivery::SignalingClient(http, net.site.base_url(), kToken),
                                                   config, kavelon_delivery::RelayConsent::Denied, std::nullopt, clock);
                  ASSERT_TRUE(host);
                  auto joiner = InternetDriver::join(kavelon_delivery::SignalingClient(http, net.site.base_url(), ""),
                                                     (*host)->session_id(), config,
                                                     kavelon_delivery::RelayConsent::Denied, std::nullopt, clock);
                  ASSERT_TRUE(joiner);
                  RunState a(0), b(0);
                  std::optional<std::expected<void, Abort>> joined;
                  std::thread t([&] { joined = wait_for_peer(**joiner, b, 30); });
                  ASSERT_TRUE(wait_for_peer(**host, a, 30));
                  t.join();
                  ASSERT_TRUE(*joined);
                  const auto code = (*host)->session_key()->confirmation_code((*host)->session_id());

                  a.offer_code(wrong(code));
                  a.offer_code(code);
                  auto began = std::chrono::steady_clock::now();
                  EXPECT_TRUE(wait_for_confirmation(**host, a));
                  EXPECT_LT(std::chrono::steady_clock::now() - began, PASS);  // no pause before the first try
                  EXPECT_EQ(a.progress().error, std::nullopt);

                  b.offer_code(code);
                  b.offer_code(wrong(code));
                  std::thread stopper([&] {
                      (void)wait_until([&] { return b.progress().error.has_value(); });
                      b.cancel();
                  });
                  EXPECT_EQ(wait_for_confirmation(**joiner, b), std::unexpected(Abort::cancel()));
                  stopper.join();
                  EXPECT_EQ(b.progress().error, kWrongCode);
                  (void)(*joiner)->close(clock);
                  (void)(*host)->close(clock);
              }),
              0);
}

}  // namespace
}  // namespace kavelon_desktop::internet
