// The desktop Disk source over the loopback Disk: reading a large original
// behind one redirect against curl on the same bytes, and the pager over 40
// full pages.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <kavelon_http_testing/disk_fake.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "kavelon_auth/store.hpp"
#include "kavelon_auth_testing/fake_clock.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_desktop/desktop_disk_source.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace {

using kavelon_http_testing::DiskFake;
using kavelon_http_testing::ScriptedReply;

// 209,715,200 bytes, used for the declared size, the generated reply and the check on what
// arrives, so the three cannot drift apart.
constexpr std::uint64_t kOriginal = 200ULL * 1024 * 1024;

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct NoWait final : kavelon_http::Sleeper {
    // Returns at once, so a retry would not add its waiting time to a measurement.
    void sleep(kavelon_http::RetryDuration) const override {}
};

struct Bench {
    // Declared first and so destroyed last: the source, which works through this server's
    // transport, is gone before the server is.
    kavelon_http_testing::DiskServer disk;
    std::shared_ptr<kavelon_auth_testing::MemorySecretBackend> secrets =
        std::make_shared<kavelon_auth_testing::MemorySecretBackend>();
    std::shared_ptr<kavelon_desktop::DesktopDiskSource> source;

    Bench() {
        kavelon_domain::OAuthToken token;
        token.access_token = DiskFake::kToken;
        // Stored before the source is built, so the token is there whenever the source looks for
        // it. It is the fake's own token, which spares the runs a sign-in.
        secrets->put(std::string(kavelon_auth::TOKEN_ACCOUNT), token.to_json());
        source = std::make_shared<kavelon_desktop::DesktopDiskSource>(
            kavelon_auth::ClientCredentials{"bench", std::nullopt}, disk.transport(), secrets,
            std::make_shared<kavelon_auth_testing::FakeClock>(1'800'000'000), std::make_shared<NoWait>());
    }
};

void BM_DiskReadFile200MiB(benchmark::State& state) {
    Bench bench;
    // The file is set up twice: this entry describes it to the fake Disk, and the media reply
    // below supplies its content, generated instead of read from a file. Both use the same size.
    bench.disk.fake().add_file("/big.jpg", kOriginal, "m");
    ScriptedReply file;
    file.generated_bytes = kOriginal;
    bench.disk.serve_media("/big.jpg", file);
    const auto path = kavelon_domain::RemotePath::parse("/big.jpg").value();
    for (auto _ : state) {
        auto bytes = bench.source->read_file(path);
        if (!bytes || bytes->size() != kOriginal) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOriginal));
}
BENCHMARK(BM_DiskReadFile200MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

// The reference: curl following the same kind of redirect to the same bytes.
void BM_DiskReadFile200MiBCurl(benchmark::State& state) {
    kavelon_http_testing::LoopbackServer server;
    ScriptedReply file;
    file.generated_bytes = kOriginal;
    server.route("GET", "/file", file);
    // One 302 to the file's address, so curl makes two requests for each download.
    server.route("GET", "/start", ScriptedReply::text(302, "", {{"Location", server.url("/file")}}));
    // -L follows the redirect, -s silences the progress display and -o /dev/null throws the body
    // away, while the source's read returns all of it in memory.
    const std::string command = fmt::format("curl -L -s -o /dev/null {}", server.url("/start"));
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOriginal));
}
// Wall-clock time is essential here: curl runs in a child process, whose work would not show in
// this process's own CPU time.
BENCHMARK(BM_DiskReadFile200MiBCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

void BM_DiskCollect40PagesPhotosOnly(benchmark::State& state) {
    Bench bench;
    // 40,000 entries over 40 full pages come to 1,000 a page.
    bench.disk.fake().add_many("/Big", 40'000);
    for (auto _ : state) {
        auto listed = kavelon_domain::disk::collect_pages(
            *bench.source, kavelon_domain::disk::list_all(kavelon_domain::RemotePath::parse("/Big").value()), true, 40,
            {}, {});
        // The order matters: first that the call succeeded, then that it holds a listing, and only
        // then the entry count, which reads through both. A short count would mean the pager had
        // stopped early or lost entries.
        if (!listed || !*listed || (*listed)->entries.size() != 40'000) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_DiskCollect40PagesPhotosOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

}  // namespace
