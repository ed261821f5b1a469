// HTTP transport on loopback: streamed download, buffered answers, the
// redirect and link parsing, and curl on the same address as the reference.

#include <kavelon_http/media.hpp>
#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>

// POSIX leaves the declaration of environ to the program. Both curl cases pass it to posix_spawnp
// so that the child inherits this process's environment.
extern char** environ;

namespace {

using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;
using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;

constexpr std::uint64_t STREAM_BYTES = 256ULL * 1024 * 1024;
constexpr std::uint64_t PEAK_BYTES = 200ULL * 1024 * 1024;
// About the size of a Disk resource answer.
const std::string SMALL_BODY(900, 'j');

// The server and its routes are set up on the first call and kept for the rest of the process. The
// initialiser of `routed` runs once, after `instance` exists, so later calls add no route a second
// time and only return the reference.
LoopbackServer& server() {
    static LoopbackServer instance;
    static const bool routed = [] {
        ScriptedReply big;
        big.generated_bytes = STREAM_BYTES;
        instance.route("GET", "/256m", big);
        ScriptedReply chunked;
        chunked.generated_bytes = PEAK_BYTES;
        chunked.chunked = true;
        chunked.chunk_bytes = 256 * 1024;
        instance.route("GET", "/200m-chunked", chunked);
        ScriptedReply eight;
        // This body is exactly as large as the default limit, so raising the reply by even one
        // byte would take it past DEFAULT_MAX_BODY_BYTES.
        eight.generated_bytes = kavelon_http::DEFAULT_MAX_BODY_BYTES;
        instance.route("GET", "/8m", eight);
        instance.route("GET", "/small", ScriptedReply::text(200, SMALL_BODY, {{"Content-Type", "application/json"}}));
        return true;
    }();
    (void)routed;
    return instance;
}

// All cases share one transport, created on the first call and not again. That first call sits
// inside a timed loop, so the creation cost lands in whichever case gets there first.
std::shared_ptr<kavelon_http::NetworkTransport> transport() {
    static auto made = kavelon_http::NetworkTransport::create();
    return *made;
}

// send_stream + read_capped, the path every original takes; the body is
// dropped before it returns.
bool download(benchmark::State& state, const std::string& url, std::uint64_t expected) {
    auto response = transport()->send_stream(HttpRequest(HttpMethod::Get, url));
    if (!response) {
        state.SkipWithError(response.error().message.c_str());
        return false;
    }
    // The response is moved into the download here, so nothing below may read it again.
    auto body = kavelon_http::MediaDownload{std::move(*response), 0}.read_capped(kavelon_http::MAX_MEDIA_BYTES);
    // Comparing the size keeps a truncated body from counting as a fast download. On false the
    // state already carries its error, and the caller has to leave its loop, because SkipWithError
    // does not stop the iteration by itself.
    if (!body || body->size() != expected) {
        state.SkipWithError("short body");
        return false;
    }
    benchmark::DoNotOptimize(body->data());
    return true;
}

void BM_HttpStreamReadCapped256MiB(benchmark::State& state) {
    // Asking for the address before the loop also starts the server, which keeps its start-up out
    // of the measured time.
    const std::string url = server().url("/256m");
    for (auto _ : state) {
        if (!download(state, url, STREAM_BYTES)) return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * STREAM_BYTES));
}
// Wall time is used because a download spends much of its time waiting for the socket, which the
// default CPU time would leave out.
BENCHMARK(BM_HttpStreamReadCapped256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transport alone: the same answer pulled and dropped, as curl does.
void BM_HttpStreamDrain256MiB(benchmark::State& state) {
    const std::string url = server().url("/256m");
    for (auto _ : state) {
        auto response = transport()->send_stream(HttpRequest(HttpMethod::Get, url));
        if (!response) {
            state.SkipWithError(response.error().message.c_str());
            return;
        }
        // An empty result from next() ends the loop, while an item without a value adds 0 bytes. A
        // stream that breaks off therefore shows up as a total below STREAM_BYTES and is reported
        // after the loop.
        std::uint64_t total = 0;
        while (auto item = response->body.next()) total += item->has_value() ? (*item)->size() : 0;
        if (total != STREAM_BYTES) {
            state.SkipWithError("short body");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * STREAM_BYTES));
}
BENCHMARK(BM_HttpStreamDrain256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: curl writing the same answer to /dev/null.
void BM_HttpCurlReference256MiB(benchmark::State& state) {
    std::string url = server().url("/256m");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The argument array of posix_spawnp takes pointers to non-const char, so the words are
        // held in writable strings that outlive the call.
        std::string curl = "curl", silent = "-s", out = "-o", null = "/dev/null";
        char* argv[] = {curl.data(), silent.data(), out.data(), null.data(), url.data(), nullptr};
        pid_t pid = 0;
        int status = 0;
        // The order of the tests matters: pid is only meaningful once the spawn has returned 0,
        // and status only once waitpid has returned that pid. A curl that was killed by a signal
        // or exited with an error counts as a failure too.
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl did not run (scripts/deps installs it)");
            return;
        }
        // The work happens in a child process, so its duration is measured by hand, from before
        // the spawn until curl has been reaped. Process start-up is part of the figure.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * STREAM_BYTES));
}
BENCHMARK(BM_HttpCurlReference256MiB)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr int SMALL_REQUESTS = 200;

// N small JSON answers one after another, as the Disk probes of a folder go.
void BM_HttpSequentialSmall200(benchmark::State& state) {
    const std::string url = server().url("/small");
    for (auto _ : state) {
        for (int i = 0; i < SMALL_REQUESTS; ++i) {
            auto response = transport()->send(HttpRequest(HttpMethod::Get, url));
            if (!response || response->body.size() != SMALL_BODY.size()) {
                state.SkipWithError("small answer failed");
                return;
            }
        }
    }
    // One item is one request, so the reported rate is requests per second: 10 iterations count as
    // 2,000 items.
    state.SetItemsProcessed(state.iterations() * SMALL_REQUESTS);
}
BENCHMARK(BM_HttpSequentialSmall200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: one curl invocation fetching the same N addresses, which
// keeps its connection alive between them; its start-up is counted too.
void BM_HttpCurlSequentialSmall200(benchmark::State& state) {
    std::vector<std::string> args = {"curl", "-s"};
    for (int i = 0; i < SMALL_REQUESTS; ++i) args.push_back(server().url("/small"));
    std::vector<char*> argv;
    // Pointers are taken only after args has stopped growing, since a later push_back could
    // reallocate and leave them dangling. With 200 requests argv ends up with 203 entries: two
    // words, the addresses and the closing null.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Opens /dev/null as descriptor 1 in the child. One -o option would cover only one of the
    // addresses, and the other bodies would land in the benchmark's own output.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl did not run (scripts/deps installs it)");
            // Leaves by break, not return, so that the file actions below are still destroyed.
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    posix_spawn_file_actions_destroy(&quiet);
    state.SetItemsProcessed(state.iterations() * SMALL_REQUESTS);
}
BENCHMARK(BM_HttpCurlSequentialSmall200)->Unit(benchmark::kMillisecond)->UseManualTime();

// The key must include the colon. For "VmRSS:   51200 kB" the rest of the line is parsed by
// stoull, which skips the blanks, stops at the unit and gives 51200. A key that no line starts
// with gives 0.
std::uint64_t status_kib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) return std::stoull(line.substr(key.size()));
    }
    return 0;
}

// Peak resident growth while a 200 MiB chunked body is read, over the body.
void BM_HttpReadCappedPeak200MiBChunked(benchmark::State& state) {
    const std::string url = server().url("/200m-chunked");
    double worst = 0;
    for (auto _ : state) {
        const std::uint64_t before = status_kib("VmRSS:");
        // The temporary stream is closed at the end of this statement, so the write reaches the
        // kernel before the download begins.
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
        if (!download(state, url, PEAK_BYTES)) return;
        const std::uint64_t peak = status_kib("VmHWM:");
        // The min keeps the unsigned subtraction from wrapping when the peak is below the starting
        // size; the growth is then 0. Growing from 50,000 to 260,000 KiB gives 210,000 × 1024 /
        // 209,715,200, about 1.03 times the body. The largest ratio of the iterations is kept.
        worst = std::max(worst, static_cast<double>(peak - std::min(peak, before)) * 1024.0 / PEAK_BYTES);
    }
    state.counters["peak_over_body"] = worst;
}
BENCHMARK(BM_HttpReadCappedPeak200MiBChunked)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HttpSend8MiB(benchmark::State& state) {
    const std::string url = server().url("/8m");
    for (auto _ : state) {
        auto response = transport()->send(HttpRequest(HttpMethod::Get, url));
        if (!response) {
            state.SkipWithError(response.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(response->body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kavelon_http::DEFAULT_MAX_BODY_BYTES));
}
BENCHMARK(BM_HttpSend8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The header lines of one answer as they arrive (names in the server's
// case, a few repeated) grouped and folded as the transport does: `lines`
// lines, of which one in four repeats an earlier name.
void BM_HttpCollectHeaders(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::vector<std::pair<std::string, std::string>> arrived;
    for (std::size_t i = 0; i < lines; ++i) {
        // With 16 lines, numbers 3, 7, 11 and 15 are Set-Cookie and the other twelve have names of
        // their own, which makes 13 distinct names.
        const std::string name = i % 4 == 3 ? "Set-Cookie" : fmt::format("X-Header-Number-{}", i);
        arrived.emplace_back(name, fmt::format("value {} of the answer; path=/; secure", i));
    }
    for (auto _ : state) {
        const kavelon_http::Headers headers = kavelon_http::collect_headers(arrived);
        // No generated line has this name, so the lookup measured is one without a match.
        benchmark::DoNotOptimize(kavelon_http::find_header(headers, "content-length"));
    }
}
BENCHMARK(BM_HttpCollectHeaders)->Arg(16)->Arg(256);

void BM_HttpResolveLocation(benchmark::State& state) {
    for (auto _ : state) {
        auto next = kavelon_http::media::resolve_location(
            "https://dl.fake.test/disk/a/b/photo.jpg?sig=abc&expires=123", "../../c/./d/photo%20x.jpg?sig=new");
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_HttpResolveLocation);

void BM_HttpMonitorUrl(benchmark::State& state) {
    // The wanted link is the second entry and has a quoted rel, so the unquoted next entry has to
    // be passed over first.
    const kavelon_http::HttpResponse response(
        202,
        {{"Link", "<https://api.fake.test/v1/disk/resources?page=2>; rel=next, "
                  "<https://api.fake.test/v1/disk/operations/0123456789abcdef>; rel=\"monitor\""}},
        {});
    for (auto _ : state) {
        auto link = response.monitor_url();
        benchmark::DoNotOptimize(link);
    }
}
BENCHMARK(BM_HttpMonitorUrl);

}  // namespace
