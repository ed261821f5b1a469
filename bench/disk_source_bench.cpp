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
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_desktop/desktop_disk_source.hpp"
#include "kavelon_tags/album_backend.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace {

using kavelon_http_testing::DiskFake;
using kavelon_http_testing::ScriptedReply;

constexpr std::uint64_t kOriginal = 200ULL * 1024 * 1024;

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct NoWait final : kavelon_http::Sleeper {
    void sleep(kavelon_http::RetryDuration) const override {}
};

struct Bench {
    kavelon_http_testing::DiskServer disk;
    std::shared_ptr<kavelon_auth_testing::MemorySecretBackend> secrets =
        std::make_shared<kavelon_auth_testing::MemorySecretBackend>();
    std::shared_ptr<kavelon_desktop::DesktopDiskSource> source;

    Bench() {
        kavelon_domain::OAuthToken token;
        token.access_token = DiskFake::kToken;
        secrets->put(std::string(kavelon_auth::TOKEN_ACCOUNT), token.to_json());
        source = std::make_shared<kavelon_desktop::DesktopDiskSource>(
            kavelon_auth::ClientCredentials{"bench", std::nullopt}, disk.transport(), secrets,
            std::make_shared<kavelon_auth_testing::FakeClock>(1'800'000'000), std::make_shared<NoWait>());
    }
};

void BM_DiskReadFile200MiB(benchmark::State& state) {
    Bench bench;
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
    server.route("GET", "/start", ScriptedReply::text(302, "", {{"Location", server.url("/file")}}));
    const std::string command = fmt::format("curl -L -s -o /dev/null {}", server.url("/start"));
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOriginal));
}
BENCHMARK(BM_DiskReadFile200MiBCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

void BM_DiskCollect40PagesPhotosOnly(benchmark::State& state) {
    Bench bench;
    bench.disk.fake().add_many("/Big", 40'000);
    for (auto _ : state) {
        auto listed = kavelon_domain::disk::collect_pages(
            *bench.source, kavelon_domain::disk::list_all(kavelon_domain::RemotePath::parse("/Big").value()), true, 40,
            {}, {});
        if (!listed || !*listed || (*listed)->entries.size() != 40'000) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_DiskCollect40PagesPhotosOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

// 200 version probes of frames in one 1000-entry folder: one listing each.
void BM_DiskProbe200In1000(benchmark::State& state) {
    Bench bench;
    bench.disk.fake().add_many("/F", 1000);
    std::size_t requests = 0;
    for (auto _ : state) {
        const std::size_t before = bench.disk.fake().log().size();
        for (int i = 0; i < 200; ++i) {
            const auto file = kavelon_domain::RemotePath::parse(fmt::format("/F/photo {:04}.jpg", i * 5)).value();
            auto version = bench.source->current_version(file);
            if (!version || !*version) state.SkipWithError("probe failed");
        }
        requests = bench.disk.fake().log().size() - before;
    }
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_DiskProbe200In1000)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

// 100 Disk rejects through the deletion backend: a probe and a move each.
void BM_DiskTrash100Rejects(benchmark::State& state) {
    Bench bench;
    kavelon_desktop::DesktopDeletion deletion(bench.source);
    std::size_t requests = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = fmt::format("/R{}", round++);
        bench.disk.fake().add_many(folder, 100);
        std::vector<kavelon_tags::RejectTarget> targets;
        auto page = bench.source->list_folder(kavelon_domain::RemotePath::parse(folder).value(), 0, 1000);
        for (const auto& e : page->items) {
            targets.push_back({kavelon_domain::PhotoId(e.path.text()), e.name, std::filesystem::path(e.path.as_uri_path()),
                               std::nullopt, e.version(), e.size});
        }
        const std::size_t before = bench.disk.fake().log().size();
        state.ResumeTiming();
        auto outcomes = deletion.move_to_trash(kavelon_domain::YandexDiskSource{}, targets);
        if (outcomes.size() != 100 || !outcomes.back().is_moved()) state.SkipWithError("trash failed");
        requests = bench.disk.fake().log().size() - before;
    }
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_DiskTrash100Rejects)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

// An album of 100 frames into a new folder each time.
void BM_DiskAlbum100(benchmark::State& state) {
    Bench bench;
    bench.disk.fake().add_many("/A", 100);
    kavelon_tags::DesktopAlbum album(bench.source);
    std::vector<kavelon_tags::AlbumFrame> frames;
    auto page = bench.source->list_folder(kavelon_domain::RemotePath::parse("/A").value(), 0, 1000);
    for (const auto& e : page->items) frames.push_back({e.path, e.version()});
    std::size_t requests = 0;
    int round = 0;
    for (auto _ : state) {
        const auto name = kavelon_domain::AlbumName::parse(fmt::format("Album {}", round++)).value();
        const std::size_t before = bench.disk.fake().log().size();
        auto made = album.create_album(name, kavelon_domain::RemotePath::root(), frames);
        if (!made || made->copied != 100) state.SkipWithError("album failed");
        requests = bench.disk.fake().log().size() - before;
    }
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_DiskAlbum100)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

}  // namespace
