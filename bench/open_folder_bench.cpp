// Where the user waits on a large folder of camera JPEGs (a shoot archive
// of 10,000 frames over 300 days, bench/shoot_folder.hpp): opening it (scan
// and capture data) warm and cold, beside the floor of reading what the
// program reads of it, and the first screen of thumbnails from a cold
// preview store.
//
// Cold cases drop every file from the page cache before each repetition.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "kavelon_preview/load_session.hpp"
#include "shoot_folder.hpp"
#include "thumbnail_grid.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_preview;
using kavelon_bench::ShootFolder;

constexpr std::size_t kFirstScreen = 30;

// Written back and dropped from the page cache: the next read goes to disk.
void drop_from_cache(const ShootFolder& f) {
    for (const fs::path& path : f.files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <class B>
B* with_min(B* b) {
    return b->ComputeStatistics("min", min_of)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

// From the start of the session to Done: the scan and every file's
// capture data, as the application opens a folder.
void BM_OpenFolder10kShoot(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const ShootFolder* f = kavelon_bench::shoot_folder();
    if (!f) return state.SkipWithError("no corpus");
    auto repainter = std::make_shared<kavelon_bench::NoRepaint>();
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) drop_from_cache(*f);
        state.ResumeTiming();
        GalleryLoadSession session = loader::spawn_load(f->folder, f->folder, {}, repainter, {});
        const auto items = kavelon_bench::until_done(session);
        if (!items || items->size() != f->files.size()) return state.SkipWithError("folder not opened");
    }
}
BENCHMARK(BM_OpenFolder10kShoot)->ArgName("cold")->Arg(0)->Arg(1)->Repetitions(5)->Apply([](auto* b) { with_min(b); });

// The names and status of every entry, as the scan takes them.
std::vector<fs::path> list_with_status(const fs::path& folder) {
    std::vector<fs::path> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir)) {
        struct statx status {};
        if (::statx(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) == 0 &&
            S_ISREG(status.stx_mode)) {
            files.push_back(folder / entry->d_name);
        }
    }
    ::closedir(dir);
    return files;
}

// The floor an open is held to: the listing, then every file's head read
// with the program's own head reader (the same bytes, in the same reads)
// on as many threads as the program reads metadata with. Nothing parsed,
// sorted or built.
void BM_ReadFloor10kShoot(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const ShootFolder* f = kavelon_bench::shoot_folder();
    if (!f) return state.SkipWithError("no corpus");
    const std::size_t threads =
        std::clamp<std::size_t>(kavelon_base::worker::available_parallelism().value_or(2), 2, 8);
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) drop_from_cache(*f);
        state.ResumeTiming();
        const std::vector<fs::path> files = list_with_status(f->folder);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> readers;
        for (std::size_t t = 0; t < threads; ++t) {
            readers.emplace_back([&] {
                std::vector<std::uint8_t> head;
                for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                    benchmark::DoNotOptimize(kavelon_image::metadata::read_metadata_head_into(files[i], head));
                }
            });
        }
        for (auto& t : readers) t.join();
        if (files.size() != f->files.size()) return state.SkipWithError("listing incomplete");
    }
}
BENCHMARK(BM_ReadFloor10kShoot)->ArgName("cold")->Arg(0)->Arg(1)->Repetitions(5)->Apply([](auto* b) { with_min(b); });

// From the start of the session to the first screen's 30 thumbnails, with
// an empty preview store and the files in the page cache: the grid asks for
// its cells every frame, as the application does. Also tells when the
// gallery arrived, the part of the wait that is the open itself.
void BM_FirstScreen10kColdStore(benchmark::State& state) {
    const ShootFolder* f = kavelon_bench::shoot_folder();
    if (!f) return state.SkipWithError("no corpus");
    auto repainter = std::make_shared<kavelon_bench::NoRepaint>();
    double open_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<kavelon_base::TempDir>("kavelon-bench-store-");
        SharedPreviewCache cache = preview_cache::open_preview_cache_in(data->path());
        state.ResumeTiming();
        const auto start = kavelon_bench::Clock::now();
        GalleryLoadSession session = loader::spawn_load(f->folder, f->folder, {}, repainter,
                                                        ThumbnailSettings{cache, 320, HashAlgorithm::AreaAverage});
        const auto items = kavelon_bench::until_done(session);
        if (!items) return state.SkipWithError("folder not opened");
        open_ms += kavelon_bench::ms_since(start);
        const std::size_t screen = std::min(kFirstScreen, items->size());
        if (!kavelon_bench::until_screen_complete(session, *items, 0, screen)) {
            return state.SkipWithError("thumbnails missing");
        }
        state.PauseTiming();
        {
            GalleryLoadSession ended = std::move(session);
        }
        cache.reset();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["gallery_ms"] = open_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstScreen10kColdStore)->Repetitions(5)->Apply([](auto* b) { with_min(b); });

}  // namespace
