// Where the user waits on a large folder of camera JPEGs: opening it (scan
// and capture data) warm and cold, beside the floor of reading every file's
// 64 KiB head on 8 threads, and the first screen of thumbnails from a cold
// preview store.
//
// KAVELON_BENCH_OPEN_DIR names a folder to keep the 10,000 files in between
// runs (bench/open_compare.sh hands it to exiftool as well); without it they
// are written into a temporary folder. Cold cases drop every file from the
// page cache before each repetition.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "corpus.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "kavelon_preview/load_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_preview;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr std::size_t kFirstScreen = 30;

struct OpenFolder {
    std::unique_ptr<kavelon_base::TempDir> owned;
    fs::path folder;
    std::vector<fs::path> files;
};

// The camera JPEG with a comment naming `index` after its start marker: the
// same pixels and EXIF block, other bytes, so every copy has its own key.
std::vector<std::uint8_t> numbered(const std::vector<std::uint8_t>& jpeg, int index) {
    const std::string text = fmt::format("copy {}", index);
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const auto length = static_cast<std::uint16_t>(text.size() + 2);
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

const OpenFolder* open_folder() {
    static const std::unique_ptr<OpenFolder> folder = []() -> std::unique_ptr<OpenFolder> {
        const auto source = kavelon_bench::corpus_file(kavelon_bench::kLargeExifJpeg);
        if (!source) return nullptr;
        auto f = std::make_unique<OpenFolder>();
        if (const char* given = std::getenv("KAVELON_BENCH_OPEN_DIR")) {
            f->folder = given;
            fs::create_directories(f->folder);
        } else {
            f->owned = std::make_unique<kavelon_base::TempDir>("kavelon-bench-open-");
            f->folder = f->owned->path();
        }
        const std::vector<std::uint8_t> jpeg = kavelon_bench::read_all(*source);
        for (int i = 0; i < kFiles; ++i) {
            const fs::path path = f->folder / fmt::format("IMG_{:05}.jpg", i);
            f->files.push_back(path);
            if (fs::exists(path)) continue;
            const auto bytes = numbered(jpeg, i);
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return f;
    }();
    return folder.get();
}

// Written back and dropped from the page cache: the next read goes to disk.
void drop_from_cache(const OpenFolder& f) {
    for (const fs::path& path : f.files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct NoRepaint final : kavelon_base::Repainter {
    void request_repaint() override {}
    void request_repaint_after(std::chrono::duration<double>) override {}
};

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <class B>
B* with_min(B* b) {
    return b->ComputeStatistics("min", min_of)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Gallery of the session, once Done arrived; none when it failed.
std::optional<std::vector<kavelon_gallery::GalleryItem>> until_done(GalleryLoadSession& session) {
    std::vector<kavelon_gallery::GalleryItem> items;
    while (auto m = session.receiver().recv_for(std::chrono::seconds(300))) {
        if (auto* g = std::get_if<LoadMessage::Gallery>(&m->value)) items = g->gallery->items;
        if (std::holds_alternative<LoadMessage::Done>(m->value)) return items;
        if (std::holds_alternative<LoadMessage::Error>(m->value)) return std::nullopt;
    }
    return std::nullopt;
}

// From the start of the session to Done: the scan and every file's
// capture data, as the application opens a folder.
void BM_OpenFolder10kCamera(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const OpenFolder* f = open_folder();
    if (!f) return state.SkipWithError("no corpus");
    auto repainter = std::make_shared<NoRepaint>();
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) drop_from_cache(*f);
        state.ResumeTiming();
        GalleryLoadSession session = loader::spawn_load(f->folder, f->folder, {}, repainter, {});
        const auto items = until_done(session);
        if (!items || items->size() != f->files.size()) return state.SkipWithError("folder not opened");
    }
}
BENCHMARK(BM_OpenFolder10kCamera)->ArgName("cold")->Arg(0)->Arg(1)->Repetitions(5)->Apply([](auto* b) { with_min(b); });

// The floor a cold open is held to: the first 64 KiB of every file read on
// 8 threads, nothing parsed.
void BM_HeadFloor8Threads(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const OpenFolder* f = open_folder();
    if (!f) return state.SkipWithError("no corpus");
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) drop_from_cache(*f);
        state.ResumeTiming();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                std::vector<std::uint8_t> head(64 * 1024);
                for (std::size_t i; (i = next.fetch_add(1)) < f->files.size();) {
                    const int fd = ::open(f->files[i].c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0) continue;
                    benchmark::DoNotOptimize(::pread(fd, head.data(), head.size(), 0));
                    ::close(fd);
                }
            });
        }
        for (auto& t : threads) t.join();
    }
}
BENCHMARK(BM_HeadFloor8Threads)->ArgName("cold")->Arg(0)->Arg(1)->Repetitions(5)->Apply([](auto* b) { with_min(b); });

// From the start of the session to the first screen's 30 thumbnails, with
// an empty preview store and the files in the page cache: the grid asks for
// its cells every frame, as the application does.
void BM_FirstScreen10kColdStore(benchmark::State& state) {
    const OpenFolder* f = open_folder();
    if (!f) return state.SkipWithError("no corpus");
    auto repainter = std::make_shared<NoRepaint>();
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<kavelon_base::TempDir>("kavelon-bench-store-");
        SharedPreviewCache cache = preview_cache::open_preview_cache_in(data->path());
        state.ResumeTiming();
        GalleryLoadSession session = loader::spawn_load(f->folder, f->folder, {}, repainter,
                                                        ThumbnailSettings{cache, 320, HashAlgorithm::AreaAverage});
        const auto items = until_done(session);
        if (!items) return state.SkipWithError("folder not opened");
        const std::size_t screen = std::min(kFirstScreen, items->size());
        std::size_t received = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (received < screen && Clock::now() < deadline) {
            for (std::size_t i = 0; i < screen; ++i) session.request_thumbnail((*items)[i].id, *(*items)[i].media_path);
            while (auto m = session.receiver().recv_for(std::chrono::milliseconds(1))) {
                received += std::holds_alternative<LoadMessage::Thumbnail>(m->value) ? 1 : 0;
            }
        }
        if (received < screen) return state.SkipWithError("thumbnails missing");
        state.PauseTiming();
        {
            GalleryLoadSession ended = std::move(session);
        }
        cache.reset();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScreen10kColdStore)->Repetitions(5)->Apply([](auto* b) { with_min(b); });

}  // namespace
