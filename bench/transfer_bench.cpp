// The batch file transfer: in memory with the real crypto, and end to end
// between two real peers through the loopback fake site in a private network
// namespace, beside the raw data channel of webrtc_bench.cpp.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include <kavelon_base/temp_dir.hpp>
#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/fake_site.hpp>
#include <kavelon_signaling/clock.hpp>

#include "fake_peer.hpp"
#include "kavelon_delivery/p2p/file_transfer.hpp"
#include "private_run.hpp"

namespace {

using namespace kavelon_delivery;
namespace kt = kavelon_delivery::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Needs at least one value, since the result of min_element is dereferenced. The library calls it
// with one value per repetition.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Written in 1 MiB pieces, so making them adds nothing to the peak memory measured.
std::vector<OutgoingFile> make_files(const fs::path& folder, int count, std::size_t size) {
    std::mt19937 rng(9);
    std::string piece(1 << 20, '\0');
    for (auto& b : piece) b = static_cast<char>(rng());
    std::vector<OutgoingFile> files;
    for (int i = 0; i < count; ++i) {
        const auto path = folder / ("photo" + std::to_string(i) + ".jpg");
        std::ofstream out(path, std::ios::binary);
        Sha256Hasher h;
        // The last piece is cut to what is left: 8,000,000 bytes are 7 full pieces and one of
        // 659,968. The hasher gets exactly the bytes written, in the same order, so the digest is
        // that of the file.
        for (std::size_t done = 0; done < size; done += piece.size()) {
            const auto n = std::min(piece.size(), size - done);
            out.write(piece.data(), static_cast<std::streamsize>(n));
            h.update(std::string_view(piece.data(), n));
        }
        // Each file has its own hasher, as finish uses it up. The stream closes at the end of each
        // round, so the files are fully flushed before the list is returned.
        files.push_back({path.filename().string(), path, size, std::move(h).finish()});
    }
    return files;
}

// 100 files of 8 MB through an in-memory channel into a tmpfs folder, synced.
void BM_BatchInMemory(benchmark::State& state) {
    kavelon_base::TempDir sources{"kavelon-bench-send-"};
    const auto files = make_files(sources.path(), 100, 8'000'000);
    for (auto _ : state) {
        // mkdtemp writes the folder's real name over the X characters, so the array must be fresh
        // in each iteration; afterwards it serves as the inbox path.
        char pattern[] = "/dev/shm/kavelon-bench-inbox-XXXXXX";
        if (!::mkdtemp(pattern)) {
            state.SkipWithError("no tmpfs folder");
            return;
        }
        auto channels = kt::MemoryChannel::pair();
        auto& sender = channels.first;
        auto& receiver = channels.second;
        kt::KeyStreams a, b;
        std::atomic<bool> cancel{false};
        const auto began = std::chrono::steady_clock::now();
        // receive_batch occupies this thread until the batch ends, so the sender needs its own.
        // Its result is dropped; the outcome is judged by the receiver's r.
        std::thread t([&] { (void)send_batch(*sender, a, files, 65512, cancel, {}); });
        const auto r = receive_batch(*receiver, b, pattern, 10s, {});
        // The thread uses the channel, key streams and cancel flag of this scope by reference, so
        // it must end before they do. The time taken below therefore covers both sides.
        t.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        std::error_code ec;
        // Comes before the check of r, so a failed batch also gives back its tmpfs memory, up to
        // 800 MB. The error code form keeps a failed removal from throwing.
        fs::remove_all(pattern, ec);
        if (!r) {
            state.SkipWithError("the batch failed");
            return;
        }
        sender->sent.clear();
        receiver->sent.clear();
    }
    state.SetBytesProcessed(state.iterations() * 100 * 8'000'000);
    // A rate counter is divided by the measured time: 100 files in 2 seconds show as 50.
    state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * 100), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->ComputeStatistics("min", fastest);

// A 256 MiB batch between two real peers; in the namespace child.
std::optional<kavelon_bench::ChildRun> batch_over_peers() {
    kavelon_bench::ChildRun run;
    kavelon_base::TempDir sources{"kavelon-bench-send-"};
    char inbox[] = "/dev/shm/kavelon-bench-inbox-XXXXXX";
    if (!::mkdtemp(inbox)) return std::nullopt;
    const auto files = make_files(sources.path(), 4, 64 * 1024 * 1024);
    // Taken once the source files exist, so the growth reported later covers the site, both peers
    // and the batch itself.
    run.start_kib = kavelon_bench::resident_kib();
    kavelon_http_testing::FakeSite site;
    const auto http = kavelon_http::NetworkTransport::create().value();
    const kavelon_signaling::SystemClock clock;
    TransportConfig config;
    // Port 0 lets the system pick a free port, so both peers can use the same config on loopback.
    config.local_udp_addresses = {"127.0.0.1:0"};
    auto host = InternetDriver::host(SignalingClient(http, site.base_url(), ""), config, RelayConsent::Denied,
                                     std::nullopt, clock);
    if (!host) return std::nullopt;
    // The host comes first because the joiner needs its session id.
    auto joiner = InternetDriver::join(SignalingClient(http, site.base_url(), ""), (*host)->session_id(), config,
                                       RelayConsent::Denied, std::nullopt, clock);
    if (!joiner) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // One thread drives both peers in turn, so neither may be left unstepped while the other
    // waits. A failed step or 30 seconds without both being connected ends the run.
    while ((*host)->status().state != DriverState::Connected || (*joiner)->status().state != DriverState::Connected) {
        if (std::chrono::steady_clock::now() > deadline || !(*host)->step(clock) || !(*joiner)->step(clock))
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    if (!(*joiner)->spool_into(inbox)) return std::nullopt;
    // Read only after both sides are connected. The one code is given to both peers, and the batch
    // starts only if each accepts it.
    const auto code = (*host)->session_key()->confirmation_code((*host)->session_id());
    if (!(*host)->confirm(code) || !(*joiner)->confirm(code)) return std::nullopt;
    std::atomic<bool> cancel{false};
    const auto began = std::chrono::steady_clock::now();
    // Each driver is passed twice, in the places where the in-memory bench passes a channel and
    // its key streams.
    std::thread sender([&] { (void)send_batch(**host, **host, files, 65512, cancel, {}); });
    const auto received = receive_batch(**joiner, **joiner, inbox, 30s, {});
    sender.join();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB and is the highest value of the process's whole life; it never
    // falls, so a peak from before the batch would count too.
    run.peak_kib = usage.ru_maxrss;
    (void)(*joiner)->close(clock);
    (void)(*host)->close(clock);
    std::error_code ec;
    fs::remove_all(inbox, ec);
    if (!received) return std::nullopt;
    return run;
}

void BM_BatchOverRealPeers(benchmark::State& state) {
    double growth = 0;
    for (auto _ : state) {
        const auto r = kavelon_bench::in_private_network(batch_over_peers);
        if (!r) return state.SkipWithError("the batch failed");
        state.SetIterationTime(r->seconds);
        // Keeps the largest growth of all iterations, turned from KiB into MiB.
        growth = std::max(growth, static_cast<double>(r->peak_kib - r->start_kib) / 1024.0);
    }
    // The 64-bit iteration count stands first, so the whole product is computed in 64 bits. The
    // 256 MiB must match the 4 files of 64 MiB made in batch_over_peers.
    state.SetBytesProcessed(state.iterations() * 256 * 1024 * 1024);
    state.counters["peak_growth_MiB"] = growth;
}
BENCHMARK(BM_BatchOverRealPeers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->ComputeStatistics("min", fastest);

}  // namespace
