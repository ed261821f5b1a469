// Data-channel throughput and memory: two webrtcbin peers beside two aiortc
// peers moving the same messages, each run in a private network namespace
// (only loopback) made in a forked child.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "kavelon_delivery/p2p/reachability.hpp"
#include "kavelon_delivery/p2p/ice.hpp"
#include "loopback_pair.hpp"
#include "private_network.hpp"

namespace {

// 64 KiB, so one MiB is exactly 16 messages and the sizes below divide without remainder: 64 MiB
// is 1024 messages, 256 MiB is 4096.
constexpr std::size_t kMessageBytes = 65536;

// The result of one run. Both memory figures are in KiB, and their difference is the growth that
// transfer_case reports.
struct Transfer {
    double seconds = 0;
    long peak_kib = 0;
    long start_kib = 0;
};

// Reads /proc/self/status word by word. After a key that doesn't match, the rest of its line is
// skipped, so the next word read is again a field name. Gives 0 when the field is not found.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Runs `work` in a forked child inside a private namespace; it writes its
// three numbers to the pipe.
template <class Work>
std::optional<Transfer> in_private_network(Work work) {
    // A child per run keeps the network namespace and the memory peak of one transfer away from
    // the benchmark process and from later runs.
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Stays in place when the namespace or the transfer fails: the parent's sscanf finds no
        // number in it and the run counts as failed. The child leaves through _exit, so exit
        // handlers and stdio buffers copied from the parent don't run or flush twice.
        std::string line = "fail";
        if (!kavelon_delivery::testing::enter_private_network()) {
            if (auto t = work()) line = std::to_string(t->seconds) + " " + std::to_string(t->peak_kib) + " " +
                                        std::to_string(t->start_kib);
        }
        (void)!::write(fds[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own write end, so a child that dies without writing ends the read
    // with 0 instead of blocking it. Reading one byte less than the zeroed buffer holds keeps the
    // text terminated for sscanf.
    char buffer[128] = {};
    const auto n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    // Reaps the child. Its exit status is not consulted; the text from the pipe decides.
    int status = 0;
    ::waitpid(pid, &status, 0);
    Transfer t;
    if (n <= 0 || std::sscanf(buffer, "%lf %ld %ld", &t.seconds, &t.peak_kib, &t.start_kib) != 3) return std::nullopt;
    return t;
}

std::optional<Transfer> webrtcbin_transfer(std::size_t count) {
    namespace kt = kavelon_delivery::testing;
    Transfer t;
    // Taken before the peers exist, so their own memory counts as growth.
    t.start_kib = resident_kib();
    auto pair = kt::LoopbackPair::make();
    // Connecting comes before the clock starts, so seconds covers the messages alone.
    if (!pair.host || !pair.joiner || !pair.connect()) return std::nullopt;
    std::vector<std::uint8_t> message(kMessageBytes, 0x5a);
    const auto began = std::chrono::steady_clock::now();
    std::size_t received = 0;
    // Receives while the loop below sends, and stops at the first message that fails to come
    // within 30 seconds. Declared after pair and received, it is joined before they are destroyed,
    // also when a failed send returns early.
    std::jthread reader([&] {
        while (received < count && kt::next_message(*pair.joiner, std::chrono::seconds(30))) ++received;
    });
    for (std::size_t i = 0; i < count; ++i) {
        if (!pair.host->send(message)) return std::nullopt;
    }
    // The join makes it valid to read the plain counter here, and puts the arrival of the last
    // message, not its sending, at the end of the measured time.
    reader.join();
    if (received != count) return std::nullopt;
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, like VmRSS. Both peers live in this process, so the peak
    // covers the two together.
    t.peak_kib = usage.ru_maxrss;
    return t;
}

std::optional<Transfer> aiortc_transfer(std::size_t count) {
    // The script gets the same count and message size as the other case and must print seconds,
    // peak and start in that order. Started from the forked child, it inherits the private
    // namespace.
    const std::string command = "/usr/bin/python3 " KAVELON_SOURCE_ROOT "/bench/aiortc_peers.py " +
                                std::to_string(count) + " " + std::to_string(kMessageBytes);
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    Transfer t;
    const int read = std::fscanf(out, "%lf %ld %ld", &t.seconds, &t.peak_kib, &t.start_kib);
    // pclose stands first in the condition so that it runs even when the scan failed; numbers from
    // a script that exits with an error are dropped.
    if (::pclose(out) != 0 || read != 3) return std::nullopt;
    return t;
}

template <class Run>
void transfer_case(benchmark::State& state, Run run) {
    const auto mib = static_cast<std::size_t>(state.range(0));
    const std::size_t count = mib * 1024 * 1024 / kMessageBytes;
    double growth_mib = 0;
    for (auto _ : state) {
        const auto t = in_private_network([&] { return run(count); });
        if (!t) {
            state.SkipWithError("the transfer failed");
            return;
        }
        // The time measured inside the run is reported, which leaves out the fork, the namespace
        // and the connection set-up.
        state.SetIterationTime(t->seconds);
        growth_mib = std::max(growth_mib, static_cast<double>(t->peak_kib - t->start_kib) / 1024.0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mib * 1024 * 1024));
    state.counters["peak_growth_MiB"] = growth_mib;
}

// Needs at least one value. The library computes such statistics over repetitions, so "min"
// appears when a run is repeated.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_WebrtcbinDataChannel(benchmark::State& state) { transfer_case(state, webrtcbin_transfer); }
void BM_AiortcDataChannel(benchmark::State& state) { transfer_case(state, aiortc_transfer); }
BENCHMARK(BM_WebrtcbinDataChannel)->Arg(64)->Arg(256)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_AiortcDataChannel)->Arg(64)->Arg(256)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// Eight servers of four URLs each, 32 in all, with a comma before every server but the first.
// Built once at start-up, so the benchmark times the parse and not the string.
const std::string kIceReply = [] {
    std::string servers;
    for (int i = 0; i < 8; ++i) {
        if (i) servers += ",";
        servers += R"({"urls":["stun:stun)" + std::to_string(i) + R"(.example:3478","turn:turn.example:3478?transport=udp","turns:turn.example:5349","turn:turn.example:3478?transport=tcp"],"username":"user-)" +
                   std::to_string(i) + R"(","credential":"c2JuzuP7NVMwHWBvofVgNZj="})";
    }
    return R"({"ice_servers":[)" + servers + R"(],"ttl_seconds":86400})";
}();

void BM_IceConfigFromJson(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_delivery::IceConfig::from_json(kIceReply));
}
BENCHMARK(BM_IceConfigFromJson)->ComputeStatistics("min", fastest);

void BM_CandidateParse(benchmark::State& state) {
    // A server-reflexive candidate, so the line has the related address and port to parse besides
    // the basic fields, and an extension pair after them.
    const std::string line =
        "candidate:842163049 1 udp 1677729535 198.51.100.7 61665 typ srflx raddr 192.0.2.10 rport 61665 generation 0";
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_delivery::Candidate::parse(line));
}
BENCHMARK(BM_CandidateParse)->ComputeStatistics("min", fastest);

}  // namespace
