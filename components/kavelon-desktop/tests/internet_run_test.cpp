// The internet send and receive runs between two real peers over the
// loopback fake site, inside a private network namespace.
#include "delivery/internet_run.hpp"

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

#include "delivery_support.hpp"
#include "private_network.hpp"

namespace kavelon_desktop::internet {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kavelon_delivery::OutgoingFile;
using kavelon_http_testing::FakeSite;
using kavelon_http_testing::LoggedRequest;

// Net makes the fake site demand this token and send_request() supplies it; receive_request()
// leaves its token empty, so a receive has to manage with the invite code alone.
const std::string kToken = "tok-7f3a9c";
// The tests compare these texts with progress().error in full, so rewording a message in the run
// means changing it here too.
const std::string kHttpsOnly = "токен передаётся только по https://; http:// допустим лишь для localhost";
const std::string kWrongCode = "код не совпал: проверьте цифры на втором экране";
const std::string kEnded = "второе устройство завершило передачу";
const std::string kUnreachable = "сервис сигналинга недоступен: проверьте адрес и сеть";

// A file that cannot be opened reads as an empty string, the same as an empty file. A caller that
// must tell the two apart also checks the folder's listing, as the end-to-end test does.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `size` bytes of a repeated random MiB, so large files cost little to make.
void write_random(const fs::path& path, std::uint64_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every run. Files of one test get different seeds, so
    // contents that were swapped on the way would not compare equal.
    std::mt19937 rng(seed);
    // The piece is no longer than the file: 77 bytes for a 77-byte file, 1 MiB for a 64 MiB one.
    // For size 0 it is empty, and the write loop below then does not run at all, which matters
    // because a step of 0 would not advance it.
    std::string piece(std::min<std::uint64_t>(size, 1 << 20), '\0');
    for (auto& b : piece) b = static_cast<char>(rng());
    // Opening the stream creates the file, so a size of 0 still leaves an empty file on disk.
    std::ofstream out(path, std::ios::binary);
    // The last write is cut to what remains: a file of 1.5 MiB takes one full piece and then 512
    // KiB of the second.
    for (std::uint64_t done = 0; done < size; done += piece.size())
        out.write(piece.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(piece.size(), size - done)));
}

// Gives bare file names, so the result can be compared with a list of expected names. They are
// sorted because directory iteration has no defined order, and a folder that cannot be opened
// gives an empty list instead of an exception.
std::vector<fs::path> folder_entries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Polls the condition on the calling thread and returns false at the time limit, so callers wrap
// it in ASSERT_TRUE or check it themselves. The condition is looked at before the clock: one that
// already holds returns without a sleep, and one that comes true during the last sleep still
// counts.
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
    explicit PhaseLog(Handles handles) : state_(std::move(handles)), thread_([this] { watch(); }) {}
    ~PhaseLog() { stop(); }
    std::vector<Phase> stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return phases_;
    }

private:
    void watch() {
        while (!done_) {
            const Phase p = state_.progress().phase;
            if (phases_.empty() || phases_.back() != p) phases_.push_back(p);
            std::this_thread::sleep_for(1ms);
        }
    }
    RunState state_;
    std::vector<Phase> phases_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// One run on the runtime's pool, seen through its handles as the backend
// would; with a flag for its end.
struct Started {
    // The pool task and the test each hold a copy of Started. The typed code and the cancel flag
    // are reached through pointers, so what the test sets in its copy is seen by the run.
    Handles handles;
    // Null for a receive. The test still holds this pointer when it calls no_staging(), so the
    // folder has to be removed by the run itself and not by the last owner letting go.
    std::shared_ptr<delivery::StagingFolder> staging;
    // Kept apart from the phase because a cancelled run shows no final phase: after a stop its
    // progress stays at what it last was, for example Invite.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    // Builds a fresh RunState over the same handles for each look, so a test can poll this while
    // the run goes on in the pool.
    [[nodiscard]] Progress progress() const { return RunState(handles).progress(); }
    // There is one slot, not a queue: a second code typed before the run takes the first replaces
    // it. The mutex is needed because the run reads the slot from another thread.
    void type(std::string code) const {
        std::lock_guard lock(handles.typed_code->mutex);
        handles.typed_code->value = std::move(code);
    }
    // Raises a flag and returns at once. The run notices it at its next pass, so a test follows
    // this with wait_end() before it checks what was left behind.
    void stop() const { handles.cancel->store(true); }
    [[nodiscard]] bool wait_end(std::chrono::milliseconds limit = 60s) const {
        return wait_until([&] { return ended->load(); }, limit);
    }
};

// Port 0 lets the system pick a free port, so two peers in the same process can use the same
// options without a clash.
const RunOptions kLoopback{{"127.0.0.1:0"}};

// Calls run() directly, past the checks of DesktopDelivery::start_internet(), so a test can see
// how the run itself treats bad input.
Started start_send(kavelon_delivery::Runtime& runtime, Request request) {
    Started s{RunState::fresh(request.frames.size()),
              std::make_shared<delivery::StagingFolder>(std::make_shared<std::atomic<std::uint64_t>>(0))};
    // The request and the handles are captured by value because this function returns while the
    // task is still running.
    runtime.spawn_blocking([request, s] {
        // The flag below is set after run() has returned, so once wait_end() succeeds the progress
        // is final and cleanup done inside run() is over.
        run(request, s.handles, *s.staging, kLoopback);
        *s.ended = true;
    });
    return s;
}

// The receiving counterpart of start_send(). It has no staging folder, so a test must not look
// into staging on what this returns.
Started start_receive(kavelon_delivery::Runtime& runtime, Request request) {
    Started s{RunState::fresh(0), nullptr};
    runtime.spawn_blocking([request, s] {
        run_receive(request, s.handles, kLoopback);
        *s.ended = true;
    });
    return s;
}

kavelon_app::DeliveryFile original(const fs::path& path) { return delivery_test::original(path); }

// The default peer wait of 300 seconds is well above the 60 seconds that wait_until() allows by
// default, so a stalled test fails on its own limit first. The direction is left at the default of
// Request.
Request send_request(const FakeSite& site, std::vector<kavelon_app::DeliveryFile> frames, std::uint64_t wait = 300) {
    Request r;
    r.frames = std::move(frames);
    r.service_url = site.base_url();
    r.token = kToken;
    r.peer_wait_secs = wait;
    return r;
}

Request receive_request(const FakeSite& site, std::string invite, const fs::path& folder) {
    Request r;
    r.direction = kavelon_app::InternetDirection::Receive;
    r.service_url = site.base_url();
    // The blanks around the code imitate a careless paste; the run must trim them before it looks
    // for the session.
    r.invite_code = "  " + invite + " ";
    r.receive_dir = folder;
    return r;
}

// Counts the requests logged so far whose target contains path_part anywhere. Polls of both peers
// fall under the same "/messages", so a test with two runs sees their sum.
std::size_t count(const FakeSite& site, std::string_view method, std::string_view path_part) {
    std::size_t n = 0;
    // The log is reached through a non-const server(), hence the cast; the loop itself only reads.
    for (const auto& r : const_cast<FakeSite&>(site).server().requests())
        n += r.method == method && r.target.find(path_part) != std::string::npos;
    return n;
}

// What every real-peer test needs in the namespace child.
struct Net {
    // The environment is set here, before a test starts its first run. The site refuses requests
    // without the token from the start, so a sender that forgot it could not open a session.
    Net() {
        ::setenv("KAVELON_STUN", std::string(FakeSite::kLoopbackStun).c_str(), 1);
        site.require_token(kToken);
    }
    archive_test::PrivateTmp tmp;  // where staging folders go
    FakeSite site;
    // Declared after tmp and site, so it is destroyed before them. The source and inbox folders go
    // even earlier, so a test has to see its runs end before it returns.
    kavelon_delivery::Runtime runtime;
    kavelon_base::TempDir sources{"kavelon-net-src-"}, inbox{"kavelon-net-in-"};

    // Writes the file into the source folder and returns its full path. The name also matters to
    // the receiver's side, since the file arrives under it.
    fs::path frame(const std::string& name, std::uint64_t size, unsigned seed) {
        write_random(sources.path() / name, size, seed);
        return sources.path() / name;
    }
    // Edited frames are built on a real picture from here, because preparing them renders a new
    // copy; random bytes from frame() would not do for that.
    fs::path jpeg(const std::string& name, std::uint8_t shade) { return delivery_test::jpeg(sources.path(), name, shade); }
    // Looks at the disk and not at a Started, so it also works for runs that a DesktopDelivery
    // started.
    [[nodiscard]] bool no_staging() const { return delivery_test::staging_folders(tmp.path()).empty(); }
};

// Changes the first character so that the result differs and keeps its length: "945210" becomes
// "045210", "123456" becomes "223456", and the invite "sess-1_9e37" becomes "tess-1_9e37". The
// code must not be empty.
std::string wrong(std::string code) {
    code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
    return code;
}

// Fails before the network: nothing prepared, no request anywhere.
TEST(InternetRun, InputProblemsFailBeforeAnyRequest) {
    // The body runs inside the namespace and its outcome comes back as a number; zero is the one
    // that passes.
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  // A plain file, so that the last case can ask for a folder below it, which the
                  // file system refuses with "Not a directory".
                  std::ofstream(net.sources.path() / "file") << "x";
                  const auto picture = net.jpeg("IMG_1.JPG", 40);
                  struct Case {
                      bool send;
                      std::string url, invite;
                      std::optional<fs::path> folder;
                      std::string text;
                  };
                  const std::vector<Case> cases = {
                      {true, "http://192.168.1.5", "", {}, kHttpsOnly},
                      {false, "http://192.168.1.5", "sess-1", net.inbox.path(), kHttpsOnly},
                      {false, "http://127.0.0.1:9", "  ", net.inbox.path(), "нет кода приглашения"},
                      {false, "http://127.0.0.1:9", "sess-1", std::nullopt, "не выбрана папка для приёма"},
                      {false, "http://127.0.0.1:9", "sess-1", net.sources.path() / "file" / "in",
                       "папка для приёма не создана: Not a directory"},
                  };
                  for (const auto& c : cases) {
                      Request r;
                      r.direction = c.send ? kavelon_app::InternetDirection::Send : kavelon_app::InternetDirection::Receive;
                      // The frame is an edited one because its preparation would create a staging
                      // folder, a trace the checks below can look for.
                      r.frames = {delivery_test::edited(picture, "IMG_1_ed.JPG")};
                      r.service_url = c.url;
                      r.token = kToken;
                      r.invite_code = c.invite;
                      r.receive_dir = c.folder;
                      const auto started = c.send ? start_send(net.runtime, r) : start_receive(net.runtime, r);
                      ASSERT_TRUE(started.wait_end());
                      EXPECT_EQ(started.progress().phase, Phase::Failed) << c.text;
                      EXPECT_EQ(started.progress().error, c.text);
                      // The send's preparation never ran: no copy was rendered.
                      if (c.send) {
                          // Asked of a send only, since a receive has no staging folder to ask.
                          EXPECT_EQ(started.staging->created(), std::nullopt);
                      }
                  }
                  EXPECT_TRUE(net.no_staging());
              }),
              0);
}

// A receive whose service answers nothing ends with the reason at its first
// poll instead of waiting for a sender through the whole peer wait.
TEST(InternetRun, AReceiveFromAServiceThatCannotBeReachedFailsAtOnce) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  Request r = receive_request(net.site, "sess-1_9e37", net.inbox.path());
                  r.service_url = "http://127.0.0.1:9";  // nothing listens in the namespace
                  const auto began = std::chrono::steady_clock::now();
                  const auto receiver = start_receive(net.runtime, r);
                  ASSERT_TRUE(receiver.wait_end(20s));
                  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
                  EXPECT_EQ(receiver.progress().phase, Phase::Failed);
                  EXPECT_EQ(receiver.progress().error, kUnreachable);
              }),
              0);
}

// A code that names no session is told as such, not as a session that
// expired and so a sender to start again.
TEST(InternetRun, AMistypedInviteCodeSaysNoTransferHasIt) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  auto sender = start_send(net.runtime, send_request(net.site, {original(net.frame("a.jpg", 10, 1))}));
                  // The invite code is an optional that is filled some time after the start, so it
                  // has to be waited for before it is dereferenced below.
                  ASSERT_TRUE(wait_until([&] { return sender.progress().invite_code.has_value(); }));
                  const auto receiver =
                      start_receive(net.runtime, receive_request(net.site, wrong(*sender.progress().invite_code), net.inbox.path()));
                  ASSERT_TRUE(receiver.wait_end(20s));
                  EXPECT_EQ(receiver.progress().phase, Phase::Failed);
                  EXPECT_EQ(receiver.progress().error,
                            "нет передачи с таким кодом приглашения: проверьте код на другом устройстве");
                  EXPECT_EQ(sender.progress().phase, Phase::Invite);  // still waiting for the right code
                  // Without this the sender would go on waiting for a peer for up to 300 seconds,
                  // past the limit of the wait below.
                  sender.stop();
                  ASSERT_TRUE(sender.wait_end());
              }),
              0);
}

// The service goes away while the sender shows its invite code: the sender
// ends with the reason once its polls have reached nothing for a while,
// long before its peer wait, instead of handing out a code nobody can use.
TEST(InternetRun, ASenderWhoseServiceWentAwayEndsWithTheReason) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  // A second site held in an optional, so that it can be destroyed in the middle
                  // of the test while the one in Net stays up.
                  std::optional<FakeSite> site(std::in_place);
                  // Net set the token for its own site only, so this one needs it too.
                  site->require_token(kToken);
                  auto sender = start_send(net.runtime, send_request(*site, {original(net.frame("a.jpg", 10, 1))}));
                  // A second poll shows that the sender is settled in its waiting loop; taking the
                  // site away earlier would test a failure to open the session instead.
                  ASSERT_TRUE(wait_until([&] { return count(*site, "GET", "/messages") >= 2; }));
                  EXPECT_EQ(sender.progress().phase, Phase::Invite);
                  site.reset();
                  // The limit lies well under the 300 seconds of the peer wait, so passing it
                  // means that the failed polls ended the run and not the wait running out.
                  ASSERT_TRUE(sender.wait_end(120s));
                  EXPECT_EQ(sender.progress().phase, Phase::Failed);
                  EXPECT_EQ(sender.progress().error, kUnreachable);
                  EXPECT_TRUE(net.no_staging());
              }),
              0);
}

// Two delivery hosts, one sending and one receiving, through their
// operations as the window calls them. The sender confirms ten seconds
// before the receiver, which first types a wrong code; a 64 MiB batch and
// an edited frame arrive.
TEST(InternetRun, TwoHostsSendAndReceiveEndToEnd) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [] {
                      Net net;
                      kavelon_desktop::delivery::DeliveryOptions options;
                      options.lan_address = delivery_test::loopback;
                      // Hands the backend the same loopback options that start_send() and
                      // start_receive() use, so both hosts stay on 127.0.0.1.
                      options.internet = runs(kLoopback);
                      kavelon_desktop::delivery::DesktopDelivery sender(nullptr, options), receiver(nullptr, options);

                      const auto picture = net.jpeg("IMG_0001.JPG", 90);
                      // The set mixes sizes and kinds: 64 MiB, an empty file, 77 bytes, and one
                      // picture sent both as it is and edited. The edited one has its own name, so
                      // the two do not meet in the inbox.
                      const std::vector<kavelon_app::DeliveryFile> frames = {
                          original(net.frame("batch.raw", 64u << 20, 1)), original(net.frame("empty.jpg", 0, 2)),
                          original(picture), delivery_test::edited(picture, "IMG_0001_ed.JPG"),
                          original(net.frame("small.jpg", 77, 3))};
                      ASSERT_TRUE(sender.start_internet(send_request(net.site, frames)));
                      // A host without a transfer gives nullopt, which is read here as a default
                      // Progress in phase Idle. That lets the watcher look at the receiver before
                      // it has been started.
                      auto sent = [&] { return sender.internet_progress().value_or(Progress{}); };
                      auto got = [&] { return receiver.internet_progress().value_or(Progress{}); };
                      // Both lists are written by the watcher thread alone and read by the test
                      // after the join, so they need no lock.
                      std::vector<Phase> sender_road, receiver_road;
                      std::atomic<bool> watching{true};
                      std::thread watch([&] {
                          while (watching) {
                              for (auto [road, p] : {std::pair{&sender_road, sent().phase}, {&receiver_road, got().phase}}) {
                                  // Idle and repeats are dropped, which leaves one entry for each
                                  // change of phase. A phase shorter than the gap between two
                                  // looks can be missed.
                                  if (p != Phase::Idle && (road->empty() || road->back() != p)) road->push_back(p);
                              }
                              std::this_thread::sleep_for(1ms);
                          }
                      });
                      ASSERT_TRUE(wait_until([&] { return sent().phase == Phase::Invite; }));
                      // The first session the fake site issues.
                      EXPECT_EQ(sent().invite_code, "sess-1_9e37");
                      ASSERT_TRUE(receiver.start_internet(receive_request(net.site, *sent().invite_code, net.inbox.path())));
                      // Both sides must be at Confirm before the code is read, since the code is
                      // an optional until then.
                      ASSERT_TRUE(wait_until([&] { return sent().phase == Phase::Confirm && got().phase == Phase::Confirm; }));
                      const auto code = sent().confirmation_code.value();
                      EXPECT_EQ(code.size(), 6u);
                      // Each side works out the code for itself; equal codes are what the two
                      // users compare on their screens.
                      EXPECT_EQ(got().confirmation_code, code);

                      // Typed with blanks around it, which the run has to trim before comparing.
                      ASSERT_TRUE(sender.confirm_internet(" " + code + " "));
                      // The sender moves on with its own confirmation and does not wait at Confirm
                      // for the receiver's.
                      ASSERT_TRUE(wait_until([&] { return sent().phase == Phase::Transferring; }));
                      // Success here means that the code was handed over, not that it was right.
                      // The verdict shows up later in the progress as an error.
                      ASSERT_TRUE(receiver.confirm_internet(wrong(code)));
                      ASSERT_TRUE(wait_until([&] { return got().error == kWrongCode; }));
                      // A wrong code is an error the user can correct: the phase stays at Confirm
                      // and the connection stays up for another try.
                      EXPECT_EQ(got().phase, Phase::Confirm);
                      // The sender is already in its batch during this pause and must bear with a
                      // silent peer without giving up.
                      std::this_thread::sleep_for(10s);
                      ASSERT_TRUE(receiver.confirm_internet(code));
                      // Failed also ends the wait, so a broken transfer is reported with its own
                      // error text below and not as a time-out.
                      ASSERT_TRUE(wait_until([&] { return got().phase == Phase::Done || got().phase == Phase::Failed; }, 120s));
                      ASSERT_TRUE(wait_until([&] { return sent().phase == Phase::Done || sent().phase == Phase::Failed; }, 120s));
                      // Gives the watcher, which looks about once a millisecond, time to record
                      // the final phase before it is told to stop.
                      std::this_thread::sleep_for(20ms);
                      watching = false;
                      watch.join();

                      const auto s = sent();
                      const auto g = got();
                      EXPECT_EQ(s.phase, Phase::Done) << s.error.value_or("");
                      EXPECT_EQ(g.phase, Phase::Done) << g.error.value_or("");
                      EXPECT_EQ(s.error, std::nullopt);
                      // The error from the wrong code must be gone: the right code clears it, and
                      // Done comes without one.
                      EXPECT_EQ(g.error, std::nullopt);
                      EXPECT_EQ(s.files_done, frames.size());
                      EXPECT_EQ(s.files_total, frames.size());
                      EXPECT_EQ(g.files_done, frames.size());
                      EXPECT_EQ(s.confirmation_code, code);
                      // The two sides differ here: the sender still shows its code at Done, while
                      // the receiver no longer does.
                      EXPECT_EQ(g.confirmation_code, std::nullopt);
                      // Confirm stands here once although the receiver needed two tries, because a
                      // wrong code does not leave that phase.
                      const std::vector<Phase> road = {Phase::Opening, Phase::Invite, Phase::Confirm, Phase::Transferring,
                                                       Phase::Done};
                      EXPECT_EQ(sender_road, road);
                      // A receive without a token makes no request before its
                      // invite wait, so its Opening may pass between two looks.
                      if (!receiver_road.empty() && receiver_road.front() != Phase::Opening) {
                          receiver_road.insert(receiver_road.begin(), Phase::Opening);
                      }
                      EXPECT_EQ(receiver_road, road);

                      std::vector<fs::path> names;
                      std::uint64_t bytes = 0;
                      for (const auto& f : frames) {
                          names.emplace_back(f.name);
                          const std::string arrived = read_file(net.inbox.path() / f.name);
                          // The sum is taken from what arrived, since the size of the rendered
                          // copy is not known beforehand. Both sides' byte counts are then held
                          // against it.
                          bytes += arrived.size();
                          // An edited frame has no source file with the same bytes, so it gets its
                          // own checks after the loop.
                          if (!f.edited) {
                              EXPECT_EQ(arrived, read_file(f.path)) << f.name;
                          }
                      }
                      // The edited frame arrives as its rendered copy.
                      const std::string rendered = read_file(net.inbox.path() / "IMG_0001_ed.JPG");
                      // FF D8 is the start-of-image marker that opens a JPEG.
                      EXPECT_TRUE(rendered.starts_with("\xFF\xD8")) << rendered.size();
                      // The bytes must differ from the picture it was made from, otherwise the
                      // original went out under the edited name.
                      EXPECT_NE(rendered, read_file(picture));
                      EXPECT_EQ(s.bytes_done, bytes);
                      EXPECT_EQ(g.bytes_done, bytes);
                      std::sort(names.begin(), names.end());
                      // Also catches a missing empty.jpg, which the comparison of contents above
                      // would let through as two empty strings.
                      EXPECT_EQ(folder_entries(net.inbox.path()), names);  // no spool or part file left
                      EXPECT_TRUE(net.no_staging());
                      // The session is deleted once for the pair; a second deletion from the other
                      // side would raise the count.
                      EXPECT_EQ(count(net.site, "DELETE", "/api/v1/signaling/sessions/"), 1u);
                      EXPECT_EQ(net.site.open_sessions(), 0u);
                      // Only the sender asked for ICE servers, with its token.
                      std::size_t ice = 0;
                      for (const auto& r : net.site.server().requests()) {
                          if (r.target != "/api/v1/delivery/ice") continue;
                          ++ice;
                          // The receiver has no token, so a request from it would fail here as
                          // well as raise the count.
                          EXPECT_EQ(r.header("authorization"), "Bearer " + kToken);
                      }
                      EXPECT_EQ(ice, 1u);
                      // What the window does at a terminal phase.
                      sender.stop_internet();
                      receiver.stop_internet();
                      // Stopping after the end discards the finished transfer: its progress is
                      // gone, and a code typed now is refused.
                      EXPECT_EQ(sender.internet_progress(), std::nullopt);
                      EXPECT_EQ(receiver.confirm_internet(code), std::unexpected(std::string("no internet transfer is running")));
                  },
                  300),
              0);
}

// Refused requests change nothing: a LAN session goes on serving.
TEST(InternetRun, RefusalsInOrderLeaveTheLanSessionRunning) {
    archive_test::PrivateTmp tmp;
    kavelon_base::TempDir frames;
    kavelon_desktop::delivery::DeliveryOptions options;
    options.lan_address = delivery_test::loopback;
    options.internet = runs(kLoopback);
    // One backend carries the LAN session and gets the internet requests, so a refusal that
    // stopped or replaced the session would show.
    kavelon_desktop::delivery::DesktopDelivery backend(nullptr, options);
    EXPECT_EQ(backend.confirm_internet("123456"), std::unexpected(std::string("no internet transfer is running")));
    const auto picture = delivery_test::jpeg(frames.path(), "IMG_1.JPG", 10);
    ASSERT_TRUE(backend.start({original(picture)}));
    const auto lan = delivery_test::published(backend);
    ASSERT_TRUE(lan) << lan.error();
    struct Case {
        kavelon_app::InternetDirection direction;
        std::vector<kavelon_app::DeliveryFile> frames;
        std::string token, invite;
        std::optional<fs::path> folder;
        std::string refusal;
    };
    using kavelon_app::InternetDirection;
    // Some cases have two problems, to pin which is named first: the first lacks both code and
    // folder and is refused for the code, the third lacks both frames and token and is refused for
    // the frames. Blanks and tabs count as empty.
    const std::vector<Case> cases = {
        {InternetDirection::Receive, {}, "", " ", std::nullopt, "an invite code is required"},
        {InternetDirection::Receive, {}, "", "sess-1", std::nullopt, "no receive folder selected"},
        {InternetDirection::Send, {}, " ", "", std::nullopt, "no frames selected"},
        {InternetDirection::Send, {original(picture)}, " \t", "", std::nullopt, "an access token is required"},
    };
    for (const auto& c : cases) {
        Request r;
        r.direction = c.direction;
        r.frames = c.frames;
        r.service_url = "http://127.0.0.1:9";
        r.token = c.token;
        r.invite_code = c.invite;
        r.receive_dir = c.folder;
        // The refusal comes back from the call itself, so there is no run to wait for, and the
        // progress stays empty.
        EXPECT_EQ(backend.start_internet(r), std::unexpected(c.refusal));
        EXPECT_EQ(backend.internet_progress(), std::nullopt) << c.refusal;
        const auto still = backend.progress();
        ASSERT_TRUE(still) << c.refusal;
        EXPECT_EQ(still->status, kavelon_app::LanStatus::AwaitingPairing) << c.refusal;
    }
    backend.stop_internet();  // nothing to stop; the LAN session stays
    ASSERT_TRUE(backend.progress());
    // The same session as at the beginning shows that the LAN side was left alone and not stopped
    // and started anew.
    EXPECT_EQ(backend.progress()->session, lan->session);
}

// A wait of 0 means neither "at once" nor "for ever": the run allows at least one second, then
// fails with the usual time-out text and removes its session from the service.
TEST(InternetRun, APeerWaitOfZeroEndsAfterASecond) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  const auto began = std::chrono::steady_clock::now();
                  auto sender = start_send(net.runtime, send_request(net.site, {original(net.frame("a.jpg", 10, 1))}, 0));
                  ASSERT_TRUE(sender.wait_end());
                  EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
                  EXPECT_EQ(sender.progress().phase, Phase::Failed);
                  EXPECT_EQ(sender.progress().error, "второе устройство не подключилось за отведённое время");
                  EXPECT_EQ(net.site.open_sessions(), 0u);
              }),
              0);
}

// Stop while the sender waits for a peer: it ends by the next pass, shows
// nothing new, polls no more and takes its session and staging folder away.
TEST(InternetRun, StopDuringThePeerWait) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  const auto picture = net.jpeg("IMG_1.JPG", 40);
                  // An edited frame makes the run create a staging folder, so there is something
                  // for the stop to clean up.
                  auto sender = start_send(net.runtime,
                                           send_request(net.site, {delivery_test::edited(picture, "IMG_1_ed.JPG")}));
                  ASSERT_TRUE(wait_until([&] { return count(net.site, "GET", "/messages") >= 2; }));
                  // Without this check a folder that was never made would pass for one that was
                  // removed.
                  EXPECT_TRUE(sender.staging->created().has_value());
                  // Taken before the stop, so that equality afterwards shows the cancelled run
                  // published neither a phase nor an error.
                  const auto before = sender.progress();
                  sender.stop();
                  ASSERT_TRUE(sender.wait_end(2s));
                  EXPECT_EQ(sender.progress(), before);
                  EXPECT_EQ(before.phase, Phase::Invite);
                  // Counted after the run has ended and again after a pause, to catch a poll that
                  // something left behind would still make.
                  const auto polls = count(net.site, "GET", "/messages");
                  std::this_thread::sleep_for(600ms);
                  EXPECT_EQ(count(net.site, "GET", "/messages"), polls);
                  EXPECT_TRUE(net.no_staging());
                  EXPECT_EQ(net.site.open_sessions(), 0u);
              }),
              0);
}

// Stop on either side while both wait for the codes: each run ends by the
// next pass and publishes nothing.
TEST(InternetRun, StopDuringTheConfirmationWait) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  auto sender = start_send(net.runtime, send_request(net.site, {original(net.frame("a.jpg", 10, 1))}));
                  ASSERT_TRUE(wait_until([&] { return sender.progress().invite_code.has_value(); }));
                  auto receiver =
                      start_receive(net.runtime, receive_request(net.site, *sender.progress().invite_code, net.inbox.path()));
                  ASSERT_TRUE(wait_until([&] {
                      return sender.progress().phase == Phase::Confirm && receiver.progress().phase == Phase::Confirm;
                  }));
                  const auto seen = receiver.progress();
                  // The receiver goes first, while the sender is still at its own code; each side
                  // has to end on its own flag.
                  receiver.stop();
                  ASSERT_TRUE(receiver.wait_end(2s));
                  EXPECT_EQ(receiver.progress(), seen);
                  // Counted while the sender is still running, so the equal count below also
                  // covers its stop: ending at Confirm needs no further polls.
                  const auto polls = count(net.site, "GET", "/messages");
                  const auto shown = sender.progress();
                  sender.stop();
                  ASSERT_TRUE(sender.wait_end(2s));
                  EXPECT_EQ(sender.progress(), shown);
                  EXPECT_EQ(count(net.site, "GET", "/messages"), polls);
                  EXPECT_TRUE(folder_entries(net.inbox.path()).empty());  // the spool went with the driver
              }),
              0);
}

// Nobody types a code: both runs end when the wait as long as the peer wait
// has passed, with the reason, and the sender takes its session away.
TEST(InternetRun, ACodeNeverTypedEndsBothRunsAfterTheirWait) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  // The six seconds serve twice: as the limit for the peer to connect, and again
                  // as the limit for the code to be typed.
                  auto sender = start_send(net.runtime, send_request(net.site, {original(net.frame("a.jpg", 10, 1))}, 6));
                  ASSERT_TRUE(wait_until([&] { return sender.progress().invite_code.has_value(); }));
                  Request r = receive_request(net.site, *sender.progress().invite_code, net.inbox.path());
                  // Both sides get the same short wait, otherwise the receiver would stay at
                  // Confirm for its default time and outlast the limit below.
                  r.peer_wait_secs = 6;
                  auto receiver = start_receive(net.runtime, r);
                  ASSERT_TRUE(wait_until([&] { return receiver.progress().phase == Phase::Confirm; }));
                  const auto confirming = std::chrono::steady_clock::now();
                  ASSERT_TRUE(receiver.wait_end(30s));
                  ASSERT_TRUE(sender.wait_end(30s));
                  // The bound is 5 and not 6 seconds because the clock starts when the test
                  // notices Confirm, a little after the receiver's own wait began.
                  EXPECT_GE(std::chrono::steady_clock::now() - confirming, 5s);
                  for (const auto* run : {&sender, &receiver}) {
                      EXPECT_EQ(run->progress().phase, Phase::Failed);
                      EXPECT_EQ(run->progress().error, "код подтверждения не введён за отведённое время");
                  }
                  EXPECT_EQ(net.site.open_sessions(), 0u);
              }),
              0);
}

// The sender confirmed and waits in its batch while the receiver, still at
// its code, is stopped: the sender hears of it within seconds, not at its
// own frame time-out.
TEST(InternetRun, AReceiverStoppedBeforeItConfirmedEndsTheWaitingSender) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network([] {
                  Net net;
                  auto sender = start_send(net.runtime, send_request(net.site, {original(net.frame("a.jpg", 4000, 1))}));
                  ASSERT_TRUE(wait_until([&] { return sender.progress().invite_code.has_value(); }));
                  auto receiver =
                      start_receive(net.runtime, receive_request(net.site, *sender.progress().invite_code, net.inbox.path()));
                  ASSERT_TRUE(wait_until([&] { return receiver.progress().confirmation_code.has_value(); }));
                  // The code is typed on the sender's side alone; the receiver gets none and so
                  // stays at Confirm.
                  sender.type(*receiver.progress().confirmation_code);
                  ASSERT_TRUE(wait_until([&] { return sender.progress().phase == Phase::Transferring; }));
                  // Gives the sender time to get from showing Transferring to actually waiting for
                  // its peer in the batch.
                  std::this_thread::sleep_for(500ms);
                  receiver.stop();
                  const auto stopped = std::chrono::steady_clock::now();
                  ASSERT_TRUE(receiver.wait_end(3s));
                  ASSERT_TRUE(sender.wait_end(5s)) << sender.progress().error.value_or("");
                  // Bounds both ends together from the moment of the stop; the two waits above
                  // would allow up to 8 seconds between them.
                  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
                  EXPECT_EQ(sender.progress().phase, Phase::Failed);
                  EXPECT_EQ(sender.progress().error, kEnded);
                  // Having entered the batch is not enough for a file to count as done.
                  EXPECT_EQ(sender.progress().files_done, 0u);
                  EXPECT_TRUE(folder_entries(net.inbox.path()).empty());
              }),
              0);
}

// A sender of a small frame and a large one and its receiver, both
// confirmed, once the small frame has arrived; none when they get no further.
struct Midway {
    Started sender, receiver;
};
// Returns nullopt at the first stage that stalls, since ASSERT macros need a function returning
// void. The caller asserts on the result and then works with two live runs, one file delivered and
// the next under way.
std::optional<Midway> midway(Net& net) {
    // The sizes make the moment easy to hit: 300,000 bytes are soon across, while 256 MiB keep the
    // channel busy long enough for a stop to land inside them.
    auto sender = start_send(net.runtime, send_request(net.site, {original(net.frame("first.jpg", 300'000, 1)),
                                                                 original(net.frame("large.raw", 256u << 20, 2))}));
    if (!wait_until([&] { return sender.progress().invite_code.has_value(); })) return std::nullopt;
    auto receiver =
        start_receive(net.runtime, receive_request(net.site, *sender.progress().invite_code, net.inbox.path()));
    if (!wait_until([&] { return receiver.progress().confirmation_code.has_value(); })) return std::nullopt;
    const auto code = *receiver.progress().confirmation_code;
    sender.type(code);
    receiver.type(code);
    // Measured at the receiver, because the tests go on to check what is in its folder.
    if (!wait_until([&] { return receiver.progress().files_done == 1; })) return std::nullopt;
    return Midway{sender, receiver};
}

// The receiver is stopped inside the batch, in the middle of a large file:
// it ends at once, writes nothing further, leaves no part or spool file and
// publishes nothing; the sender sees the channel close.
TEST(InternetRun, StopInTheMiddleOfAReceivedFile) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [] {
                      Net net;
                      auto both = midway(net);
                      ASSERT_TRUE(both);
                      auto& [sender, receiver] = *both;
                      const auto seen = receiver.progress();
                      receiver.stop();
                      ASSERT_TRUE(receiver.wait_end(3s));
                      EXPECT_EQ(receiver.progress(), seen);
                      EXPECT_EQ(seen.phase, Phase::Transferring);
                      // The whole file stays, and the large one leaves nothing under any name.
                      EXPECT_EQ(folder_entries(net.inbox.path()), std::vector<fs::path>{"first.jpg"});
                      ASSERT_TRUE(sender.wait_end(30s));
                      EXPECT_EQ(sender.progress().phase, Phase::Failed);
                      EXPECT_EQ(sender.progress().error, kEnded);
                      EXPECT_EQ(sender.progress().files_done, 1u);
                      // Looked at again once the sender has ended too, to show that nothing was
                      // written after the receiver's stop.
                      EXPECT_EQ(folder_entries(net.inbox.path()), std::vector<fs::path>{"first.jpg"});
                  },
                  300),
              0);
}

// The sender is stopped in the middle of a large file: the receiver ends
// with the reason, keeping the file it had.
TEST(InternetRun, ASenderStoppedInTheMiddleEndsTheReceiverWithTheReason) {
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [] {
                      Net net;
                      auto both = midway(net);
                      ASSERT_TRUE(both);
                      auto& [sender, receiver] = *both;
                      // Stopped from the sending side this time; the receiver has no flag set and
                      // must learn of it from the connection.
                      sender.stop();
                      ASSERT_TRUE(sender.wait_end(30s));
                      ASSERT_TRUE(receiver.wait_end(60s));
                      EXPECT_EQ(receiver.progress().phase, Phase::Failed);
                      // The text is the same one a sender shows when its receiver leaves, so the
                      // reason does not depend on the direction.
                      EXPECT_EQ(receiver.progress().error, kEnded);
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
                  // Builds the drivers by hand, without run(), so that the test decides when each
                  // wait begins and can type codes before it.
                  auto host = InternetDriver::host(kavelon_delivery::SignalingClient(http, net.site.base_url(), kToken),
                                                   config, kavelon_delivery::RelayConsent::Denied, std::nullopt, clock);
                  ASSERT_TRUE(host);
                  // The joiner needs the host's session id, so the host has to exist first; its
                  // own token is empty.
                  auto joiner = InternetDriver::join(kavelon_delivery::SignalingClient(http, net.site.base_url(), ""),
                                                     (*host)->session_id(), config,
                                                     kavelon_delivery::RelayConsent::Denied, std::nullopt, clock);
                  ASSERT_TRUE(joiner);
                  // Used here for the handles alone. No pool task stands behind them, so the end
                  // flag is not set and wait_end() would run into its limit.
                  Started a{RunState::fresh(0), nullptr}, b{RunState::fresh(0), nullptr};
                  // Built over the same handles, so a code typed through a or b reaches the wait
                  // that is given on_a or on_b.
                  RunState on_a(a.handles), on_b(b.handles);
                  std::optional<std::expected<void, Abort>> joined;
                  // The two waits must run at the same time because each needs the other side to
                  // connect; one gets a thread, the other stays on this one. The result is read
                  // after the join.
                  std::thread t([&] { joined = wait_for_peer(**joiner, on_b, 30); });
                  ASSERT_TRUE(wait_for_peer(**host, on_a, 30));
                  t.join();
                  ASSERT_TRUE(*joined);
                  const auto code = (*host)->session_key()->confirmation_code((*host)->session_id());

                  // The right code replaces the wrong one before the wait looks. Had both been
                  // tried, the wrong one would have left an error, which is checked below.
                  a.type(wrong(code));
                  a.type(code);
                  const auto began = std::chrono::steady_clock::now();
                  EXPECT_TRUE(wait_for_confirmation(**host, on_a, 30));
                  // PASS is the pause between two tries, so finishing in less means the code was
                  // taken in the first pass.
                  EXPECT_LT(std::chrono::steady_clock::now() - began, PASS);  // no pause before the first try
                  EXPECT_EQ(a.progress().error, std::nullopt);

                  // The reverse order: now the wrong code is the one left, so the right code typed
                  // before it must not confirm anything.
                  b.type(code);
                  b.type(wrong(code));
                  // The wait below blocks this thread and does not end on a wrong code, so another
                  // thread has to cancel it once the error has appeared.
                  std::thread stopper([&] {
                      (void)wait_until([&] { return b.progress().error.has_value(); });
                      b.stop();
                  });
                  // Ending with a cancel, and not with success or a time-out, shows that the wait
                  // was still going when the flag was raised.
                  EXPECT_EQ(wait_for_confirmation(**joiner, on_b, 30), std::unexpected(Abort::cancel()));
                  stopper.join();
                  EXPECT_EQ(b.progress().error, kWrongCode);
                  (void)(*joiner)->close(clock);
                  (void)(*host)->close(clock);
              }),
              0);
}

}  // namespace
}  // namespace kavelon_desktop::internet
