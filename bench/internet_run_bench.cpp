// An internet send and receive between two desktops' delivery hosts, each
// in its own process inside one private network namespace (only loopback),
// over the loopback fake site: 32 frames of 8 MB. Compare with
// BM_WebrtcbinDataChannel/256 of webrtc_bench.cpp in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <kavelon_base/temp_dir.hpp>
#include <kavelon_http_testing/fake_site.hpp>

#include "delivery/desktop_delivery.hpp"
#include "delivery/internet_run.hpp"
#include "private_run.hpp"

namespace {

namespace fs = std::filesystem;
namespace net = kavelon_desktop::internet;
using namespace std::chrono_literals;

// Both processes rely on this count: the sender creates that many files, and each side regards the
// transfer as complete when files_done reaches it.
constexpr int kFrames = 32;
constexpr std::uint64_t kFrameBytes = 8'000'000;

struct Figures {
    double transfer_s = 0, invite_s = 0, codes_s = 0;
    long sender_peak_kib = 0, receiver_peak_kib = 0;
};

// On Linux ru_maxrss is in KiB and is a high-water mark, so reading it after the transfer still
// gives the peak.
long peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Tests the condition before the deadline, so one that already holds returns at once. Times taken
// after a wait can be late by about the 2 ms polling step. False means the limit ran out.
template <class Ready>
bool wait_for(Ready ready, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

kavelon_desktop::delivery::DeliveryOptions loopback_host() {
    kavelon_desktop::delivery::DeliveryOptions o;
    o.internet = net::runs({{"127.0.0.1:0"}});
    return o;
}

// Each call takes a new snapshot. The callers replace an empty one with a default Progress, so
// polling simply goes on until something is reported.
std::optional<net::Progress> now(const kavelon_desktop::delivery::DesktopDelivery& host) { return host.internet_progress(); }

// Originals on disk, as the gallery would choose them.
std::vector<kavelon_app::DeliveryFile> make_frames(const fs::path& folder) {
    // The fixed seed gives the same bytes in every run, which keeps the runs comparable.
    std::mt19937 rng(5);
    std::string piece(1 << 20, '\0');
    for (auto& b : piece) b = static_cast<char>(rng());
    std::vector<kavelon_app::DeliveryFile> files;
    for (int i = 0; i < kFrames; ++i) {
        const auto path = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t done = 0; done < kFrameBytes; done += piece.size()) {
            // Cuts the last piece to size. 8,000,000 bytes take seven pieces of 1,048,576 and an
            // eighth of 659,968.
            const auto n = std::min<std::uint64_t>(piece.size(), kFrameBytes - done);
            out.write(piece.data(), static_cast<std::streamsize>(n));
        }
        files.push_back({path.filename().string(), path, std::nullopt, false, 92});
    }
    return files;
}

// The receiving desktop: its own process, its own runtime; types its code.
// Forked before any thread exists; the site's address and the invite come
// by pipe as one line.
[[noreturn]] void receiver(int invite_in, int result_out) {
    // Zero-filled and read one byte short, so the text stays terminated for sscanf however much
    // arrives.
    char given[256] = {};
    const auto n = ::read(invite_in, given, sizeof given - 1);
    char url[128] = {}, invite[128] = {};
    // Stays in place unless every step succeeds. The sender parses the answer as a number, so this
    // word makes it discard the whole run.
    std::string line = "fail";
    // mkdtemp replaces the X's in place, so this must be a writable array. The folder is on the
    // memory-backed /dev/shm, so the received frames count towards memory use, not disk writes.
    char inbox[] = "/dev/shm/kavelon-bench-inbox-XXXXXX";
    if (n > 0 && std::sscanf(given, "%127s %127s", url, invite) == 2 && ::mkdtemp(inbox)) {
        kavelon_desktop::delivery::DesktopDelivery host(nullptr, loopback_host());
        net::Request request;
        request.service_url = url;
        request.invite_code = invite;
        request.receive_dir = fs::path(inbox);
        request.direction = kavelon_app::InternetDirection::Receive;
        const auto phase = [&] { return now(host).value_or(net::Progress{}).phase; };
        if (host.start_internet(request) &&
            wait_for([&] { return now(host).value_or(net::Progress{}).confirmation_code.has_value(); })) {
            (void)host.confirm_internet(*now(host)->confirmation_code);
        }
        // Waiting for either final phase lets a failed run end early instead of using up the time
        // limit. Success then needs Done and the full number of files.
        if (wait_for([&] { return phase() == net::Phase::Done || phase() == net::Phase::Failed; }) &&
            phase() == net::Phase::Done && now(host)->files_done == kFrames)
            line = std::to_string(peak_kib());
        // The run is stopped before its receive folder is removed, so that it is not still writing
        // there.
        host.stop_internet();
        std::error_code ec;
        fs::remove_all(inbox, ec);
    }
    (void)!::write(result_out, line.data(), line.size());
    ::_exit(0);
}

// The sending desktop, with the fake site, in the namespace child.
std::optional<Figures> send_between_runs() {
    ::setenv("KAVELON_STUN", std::string(kavelon_http_testing::FakeSite::kLoopbackStun).c_str(), 1);
    // The first pipe carries the site address and the invite to the receiver, the second brings
    // back its peak memory or "fail".
    int to_receiver[2], from_receiver[2];
    if (::pipe(to_receiver) != 0 || ::pipe(from_receiver) != 0) return std::nullopt;
    // Empties the stdio buffers, since the fork would copy unwritten output into the child as
    // well.
    std::fflush(nullptr);
    // Has to come before the site and the host are created: fork copies only the calling thread,
    // and a lock held by another one would stay locked in the child.
    const pid_t pid = ::fork();
    if (pid == 0) receiver(to_receiver[0], from_receiver[1]);
    ::close(to_receiver[0]);
    ::close(from_receiver[1]);
    kavelon_base::TempDir sources{"kavelon-bench-frames-"};
    const auto frames = make_frames(sources.path());
    kavelon_http_testing::FakeSite site;
    site.require_token("bench-token");

    Figures f;
    // Filled only after the Done phase has been seen. An earlier failure falls through the nested
    // conditions, so the host is still stopped and the child still reaped.
    std::optional<Figures> result;
    {
        kavelon_desktop::delivery::DesktopDelivery host(nullptr, loopback_host());
        net::Request request;
        request.frames = frames;
        request.service_url = site.base_url();
        request.token = "bench-token";
        const auto progress = [&] { return now(host).value_or(net::Progress{}); };
        const auto began = std::chrono::steady_clock::now();
        if (host.start_internet(request) && wait_for([&] { return progress().invite_code.has_value(); })) {
            const auto invited = std::chrono::steady_clock::now();
            f.invite_s = std::chrono::duration<double>(invited - began).count();
            // The blank separates the two words for the receiver's sscanf, so neither may contain
            // one.
            const auto given = site.base_url() + " " + *progress().invite_code;
            (void)!::write(to_receiver[1], given.data(), given.size());
            if (wait_for([&] { return progress().confirmation_code.has_value(); })) {
                const auto coded = std::chrono::steady_clock::now();
                f.codes_s = std::chrono::duration<double>(coded - invited).count();
                (void)host.confirm_internet(*progress().confirmation_code);
                if (wait_for([&] { return progress().phase == net::Phase::Transferring; })) {
                    // The clock starts when polling first sees the transfer phase, which keeps the
                    // invite and the code exchange out of the throughput.
                    const auto moving = std::chrono::steady_clock::now();
                    // Until the last acknowledgement; the session's close is not counted.
                    const bool all = wait_for([&] { return progress().files_done == kFrames; });
                    f.transfer_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - moving).count();
                    if (all && wait_for([&] { return progress().phase == net::Phase::Done; })) {
                        f.sender_peak_kib = peak_kib();
                        result = f;
                    }
                }
            }
        }
        host.stop_internet();
    }
    ::close(to_receiver[1]);
    char line[64] = {};
    const auto n = ::read(from_receiver[0], line, sizeof line - 1);
    ::close(from_receiver[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The empty result is tested first because sscanf writes through it.
    if (!result || n <= 0 || std::sscanf(line, "%ld", &result->receiver_peak_kib) != 1) return std::nullopt;
    return result;
}

// Runs the sender side in a namespace child; its figures come back by pipe.
std::optional<Figures> in_namespace() {
    std::fflush(nullptr);
    // The lambda runs in another process, so its variables cannot be shared and the figures travel
    // as text. to_string writes six decimals, which keeps the seconds to a microsecond.
    const auto line = kavelon_bench::line_from_private_network([]() -> std::optional<std::string> {
        const auto f = send_between_runs();
        if (!f) return std::nullopt;
        return std::to_string(f->transfer_s) + " " + std::to_string(f->invite_s) + " " + std::to_string(f->codes_s) +
               " " + std::to_string(f->sender_peak_kib) + " " + std::to_string(f->receiver_peak_kib);
    });
    Figures f;
    // The fields must be read in the order they were written above, and fewer than five
    // conversions mean failure.
    if (!line || std::sscanf(line->c_str(), "%lf %lf %lf %ld %ld", &f.transfer_s, &f.invite_s, &f.codes_s,
                             &f.sender_peak_kib, &f.receiver_peak_kib) != 5)
        return std::nullopt;
    return f;
}

// Needs at least one value, as the minimum of an empty range cannot be dereferenced.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_InternetSendBetweenRuns(benchmark::State& state) {
    Figures last;
    for (auto _ : state) {
        const auto f = in_namespace();
        if (!f) return state.SkipWithError("the internet send failed");
        // Only the transfer counts as iteration time; creating the files, setting up the namespace
        // and pairing do not.
        state.SetIterationTime(f->transfer_s);
        last = *f;
    }
    // One iteration moves 32 × 8,000,000 = 256,000,000 bytes, so a transfer of 2 s is reported as
    // 128 million bytes per second.
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<std::int64_t>(kFrameBytes));
    state.counters["start_to_invite_ms"] = last.invite_s * 1000;
    state.counters["join_to_codes_ms"] = last.codes_s * 1000;
    state.counters["sender_peak_MiB"] = static_cast<double>(last.sender_peak_kib) / 1024.0;
    state.counters["receiver_peak_MiB"] = static_cast<double>(last.receiver_peak_kib) / 1024.0;
}
BENCHMARK(BM_InternetSendBetweenRuns)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
