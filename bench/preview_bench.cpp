// The preview pipeline on real-sized photos: cold and warm grid thumbnails,
// a folder scan to the finished gallery, and the viewer's first and full
// tiers, cold and from the store, beside a plain libjpeg-turbo decode.
//
// KAVELON_BENCH_PHOTOS names a folder of photos to use instead of a
// temporary one; when it holds none, the 200 photos are generated into it
// (bench/thumbnail_compare.sh hands the same folder to vipsthumbnail).

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "photo_like.hpp"
#include "kavelon_base/channel.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "kavelon_preview/load_session.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/preview_loader.hpp"
#include "kavelon_preview/thumbnails.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_preview;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = kavelon_bench::kPhotoWidth, kHeight = kavelon_bench::kPhotoHeight, kPhotos = 200;

const kavelon_test::Bytes& photo_jpeg() { return kavelon_bench::photo_like_jpeg(); }

// The photo with a comment segment naming `index`: the same pixels, other
// bytes, so every copy has its own store key.
kavelon_test::Bytes numbered(const kavelon_test::Bytes& jpeg, int index) {
    const std::string text = fmt::format("copy {}", index);
    kavelon_test::Bytes out(jpeg.begin(), jpeg.begin() + 2);
    const auto length = static_cast<std::uint16_t>(text.size() + 2);
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

void write_file(const fs::path& path, const kavelon_test::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct PhotoFolder {
    std::unique_ptr<kavelon_base::TempDir> owned;
    fs::path folder;
    std::vector<fs::path> photos;
};

const PhotoFolder& photo_folder() {
    static const PhotoFolder folder = [] {
        PhotoFolder f;
        if (const char* given = std::getenv("KAVELON_BENCH_PHOTOS")) {
            f.folder = given;
        } else {
            f.owned = std::make_unique<kavelon_base::TempDir>("kavelon-bench-photos-");
            f.folder = f.owned->path();
        }
        const auto list = [&] {
            f.photos.clear();
            for (const auto& e : fs::directory_iterator(f.folder)) {
                if (e.path().extension() == ".jpg") f.photos.push_back(e.path());
            }
        };
        list();
        if (f.photos.empty()) {
            for (int i = 0; i < kPhotos; ++i) {
                write_file(f.folder / fmt::format("photo{}.jpg", 1000 + i), numbered(photo_jpeg(), i));
            }
            list();
        }
        std::sort(f.photos.begin(), f.photos.end());
        return f;
    }();
    return folder;
}

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct NoRepaint final : kavelon_base::Repainter {
    void request_repaint() override {}
    void request_repaint_after(std::chrono::duration<double>) override {}
};

// Every photo once into an empty store through one thumbnail worker, on
// this thread, with the session's store thread behind it. Counters, in
// processor time (the machine is shared, and waiting for a processor is
// not work): thumbnails made and sent per second of the worker, the
// thumbnails' path to the screen (read, hash, decode, scale, perceptual
// hash); the store thread's time per file (WebP and the store); and files
// per second of both together.
void BM_ThumbnailsColdOneWorker(benchmark::State& state) {
    const PhotoFolder& folder = photo_folder();
    const auto files = static_cast<double>(folder.photos.size());
    for (auto _ : state) {
        state.PauseTiming();
        kavelon_base::TempDir data("kavelon-bench-store-");
        SharedPreviewCache cache = preview_cache::open_preview_cache_in(data.path());
        auto [requests, requests_in] = kavelon_base::bounded_channel<ThumbnailRequest>(folder.photos.size());
        for (std::size_t i = 0; i < folder.photos.size(); ++i) {
            (void)requests.try_send({PhotoId(fmt::format("p{}", i)), folder.photos[i]});
        }
        { auto closing = std::move(requests); }
        auto [tx, rx] = kavelon_base::unbounded_channel<LoadMessage>();
        auto [stores, stores_in] = kavelon_base::bounded_channel<ThumbnailStore>(THUMBNAIL_STORE_CAPACITY);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        double store_seconds = 0.0;
        std::thread store_thread([&, stores_in = std::move(stores_in)]() mutable {
            loader::run_thumbnail_store(cancel, std::move(stores_in), cache);
            store_seconds = thread_cpu_seconds();
        });
        state.ResumeTiming();
        const double cpu_start = thread_cpu_seconds();
        loader::run_thumbnail_worker({cancel, std::make_shared<SharedRequests>(std::move(requests_in)), tx, nullptr,
                                      cache, 320, HashAlgorithm::AreaAverage, std::move(stores)});
        const double shown = thread_cpu_seconds() - cpu_start;
        store_thread.join();
        std::size_t sent = 0;
        while (auto m = rx.try_recv()) sent += std::holds_alternative<LoadMessage::Thumbnail>(m->value) ? 1 : 0;
        if (sent != folder.photos.size()) state.SkipWithError("thumbnails missing");
        state.counters["shown_per_second_per_core"] = files / shown;
        state.counters["store_ms_per_file"] = store_seconds * 1000.0 / files;
        state.counters["files_per_second_per_core"] = files / (shown + store_seconds);
    }
}
BENCHMARK(BM_ThumbnailsColdOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor of the above: every photo's bytes, already in memory, through
// libjpeg-turbo's smallest DCT scale that still holds twice the thumbnail,
// into one buffer kept across files. Nothing else: no reading, hashing,
// scaling or storing.
void BM_ThumbnailDecodeFloorOneCore(benchmark::State& state) {
    const PhotoFolder& folder = photo_folder();
    std::vector<std::vector<unsigned char>> files;
    for (const fs::path& p : folder.photos) {
        std::ifstream in(p, std::ios::binary);
        files.emplace_back(fs::file_size(p));
        in.read(reinterpret_cast<char*>(files.back().data()), static_cast<std::streamsize>(files.back().size()));
    }
    tjhandle tj = tjInitDecompress();
    int factors = 0;
    const tjscalingfactor* scaling = tjGetScalingFactors(&factors);
    std::vector<unsigned char> out;
    for (auto _ : state) {
        const double cpu_start = thread_cpu_seconds();
        for (const auto& f : files) {
            int w = 0, h = 0, sub = 0, space = 0;
            if (tjDecompressHeader3(tj, f.data(), f.size(), &w, &h, &sub, &space) != 0) continue;
            const double side = std::max(w, h);
            // The fewest eighths whose long side still holds 640 pixels.
            tjscalingfactor pick{1, 1};
            for (int i = 0; i < factors; ++i) {
                const tjscalingfactor c = scaling[i];
                if (c.num * 8 > c.denom * 8 || side * c.num / c.denom < 640) continue;
                if (c.num * pick.denom < pick.num * c.denom) pick = c;
            }
            const int sw = TJSCALED(w, pick), sh = TJSCALED(h, pick);
            out.resize(std::size_t(sw) * sh * 3);
            benchmark::DoNotOptimize(tjDecompress2(tj, f.data(), f.size(), out.data(), sw, 0, sh, TJPF_RGB, 0));
        }
        const double seconds = thread_cpu_seconds() - cpu_start;
        state.counters["files_per_second_per_core"] = static_cast<double>(files.size()) / seconds;
    }
    tjDestroy(tj);
}
BENCHMARK(BM_ThumbnailDecodeFloorOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A session over the folder whose thumbnails are all stored: from the grid's
// 60 requests to the 60th thumbnail received.
void BM_ThumbnailsWarmFirstScreen(benchmark::State& state) {
    const PhotoFolder& folder = photo_folder();
    kavelon_base::TempDir data("kavelon-bench-store-");
    SharedPreviewCache cache = preview_cache::open_preview_cache_in(data.path());
    {
        auto [tx, rx] = kavelon_base::unbounded_channel<LoadMessage>();
        for (std::size_t i = 0; i < 60 && i < folder.photos.size(); ++i) {
            loader::send_thumbnail(PhotoId("p"), folder.photos[i], cache, tx, nullptr, 320, HashAlgorithm::AreaAverage);
        }
    }
    auto repainter = std::make_shared<NoRepaint>();
    for (auto _ : state) {
        state.PauseTiming();
        GalleryLoadSession session =
            loader::spawn_load(folder.folder, folder.folder, {}, repainter, ThumbnailSettings{cache, 320, HashAlgorithm::AreaAverage});
        std::vector<kavelon_gallery::GalleryItem> items;
        while (auto m = session.receiver().recv_for(std::chrono::seconds(60))) {
            if (auto* g = std::get_if<LoadMessage::Gallery>(&m->value)) items = g->gallery->items;
            if (std::holds_alternative<LoadMessage::Done>(m->value)) break;
        }
        state.ResumeTiming();
        // As the grid does: every frame asks again for what the full queue
        // refused, then takes what arrived.
        const std::size_t screen = std::min<std::size_t>(60, items.size());
        std::size_t received = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (received < screen && Clock::now() < deadline) {
            for (std::size_t i = 0; i < screen; ++i) session.request_thumbnail(items[i].id, *items[i].media_path);
            while (auto m = session.receiver().recv_for(std::chrono::milliseconds(1))) {
                received += std::holds_alternative<LoadMessage::Thumbnail>(m->value) ? 1 : 0;
            }
        }
        if (received < screen) state.SkipWithError("thumbnails missing");
    }
}
BENCHMARK(BM_ThumbnailsWarmFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// 10,000 small photos: from the start of the session to Done.
void BM_ScanToDone10k(benchmark::State& state) {
    static kavelon_base::TempDir dir("kavelon-bench-scan-");
    static const bool made = [] {
        const auto small = kavelon_test::encode_jpeg(kavelon_test::Bytes(64 * 48 * 3, 128), 64, 48, 80, TJSAMP_420);
        for (int i = 0; i < 10000; ++i) write_file(dir / fmt::format("img{}.jpg", i), small);
        return true;
    }();
    benchmark::DoNotOptimize(made);
    auto repainter = std::make_shared<NoRepaint>();
    for (auto _ : state) {
        GalleryLoadSession session = loader::spawn_load(dir.path(), dir.path(), {}, repainter, {});
        while (auto m = session.receiver().recv_for(std::chrono::seconds(120))) {
            if (std::holds_alternative<LoadMessage::Done>(m->value)) break;
        }
    }
}
BENCHMARK(BM_ScanToDone10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

kavelon_domain::EditRecipe bench_recipe() {
    kavelon_domain::EditRecipe recipe;
    recipe.exposure = 0.3f;
    recipe.contrast = 10.0f;
    return recipe;
}

// Request to the first (1280 px) and the full tier of a 24-megapixel JPEG
// with a recipe, per stored encoding and cap, cold or from the store.
void BM_ViewerTiers(benchmark::State& state) {
    const auto encoding = static_cast<PreviewCacheEncoding>(state.range(0));
    const auto max_side = static_cast<std::uint32_t>(state.range(1));
    const bool warm = state.range(2) != 0;
    const fs::path photo = photo_folder().photos.front();
    kavelon_base::TempDir data("kavelon-bench-store-");
    SharedPreviewCache cache = preview_cache::open_preview_cache_in(data.path());
    PreviewLoader loader = PreviewLoader::spawn(std::make_shared<NoRepaint>(), cache, make_budget_cell());
    double first_ms = 0, full_ms = 0;
    int round = 0;
    const auto run = [&](bool timed, kavelon_image::Rgba8Image* keep = nullptr) {
        Request r;
        r.id = PhotoId("p");
        r.path = photo;
        r.recipe = bench_recipe();
        // A cold round renders a recipe of its own, so nothing that an
        // earlier round stored can answer it.
        if (!warm) r.recipe.exposure += 0.001f * static_cast<float>(++round);
        r.max_side = max_side;
        r.encoding = encoding;
        const auto start = Clock::now();
        if (!loader.request(r)) return false;
        bool first = false;
        while (true) {
            for (auto& m : loader.drain()) {
                auto* ready = std::get_if<PreviewMessage::Ready>(&m.value);
                if (!ready) return false;
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!first && timed) first_ms += ms;
                first = true;
                if (ready->tier == PreviewSize::Full) {
                    if (timed) full_ms += ms;
                    if (keep) *keep = std::move(ready->image);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    if (warm) {
        kavelon_image::Rgba8Image full;
        run(false, &full);
        // Written here: the store thread yields to anything else running.
        const Request r{PhotoId("p"), photo, bench_recipe(), max_side, false, false, HashAlgorithm::AreaAverage, encoding};
        write_store(*cache, StoreJob{std::move(full), preview_keys(r)->full_key, r.hash_algorithm, encoding});
    }
    for (auto _ : state) {
        if (!run(true)) {
            state.SkipWithError("no full tier");
            break;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["first_tier_ms"] = first_ms / n;
    state.counters["full_tier_ms"] = full_ms / n;
}
BENCHMARK(BM_ViewerTiers)
    ->ArgNames({"encoding", "max_side", "warm"})
    ->ArgsProduct({{0, 1, 2}, {2560, 4096, 6144}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// Paging through ten 24-megapixel frames with an empty store: each frame is
// asked for as soon as the one before showed its first pixels. Latency
// from the request to those pixels, per frame.
void BM_ViewerPaging10(benchmark::State& state) {
    const PhotoFolder& folder = photo_folder();
    std::vector<double> latencies;
    for (auto _ : state) {
        state.PauseTiming();
        kavelon_base::TempDir data("kavelon-bench-store-");
        SharedPreviewCache cache = preview_cache::open_preview_cache_in(data.path());
        PreviewLoader loader = PreviewLoader::spawn(std::make_shared<NoRepaint>(), cache, make_budget_cell());
        state.ResumeTiming();
        for (std::size_t i = 0; i < 10 && i < folder.photos.size(); ++i) {
            Request r;
            r.id = PhotoId(fmt::format("p{}", i));
            r.path = folder.photos[i];
            r.recipe = bench_recipe();
            r.max_side = 2560;
            const auto start = Clock::now();
            if (!loader.request(r)) return state.SkipWithError("refused");
            bool shown = false;
            while (!shown) {
                for (auto& m : loader.drain()) {
                    const auto* ready = std::get_if<PreviewMessage::Ready>(&m.value);
                    if (ready && ready->id == r.id) shown = true;
                }
                if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["first_pixels_min_ms"] = latencies.front();
    state.counters["first_pixels_median_ms"] = latencies[latencies.size() / 2];
    state.counters["first_pixels_max_ms"] = latencies.back();
}
BENCHMARK(BM_ViewerPaging10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference for the full tier: libjpeg-turbo's full-size decode of the
// same photo, to RGBA, with the same recipe applied.
void BM_PlainDecodePlusRecipe24MP(benchmark::State& state) {
    const kavelon_test::Bytes& jpeg = photo_jpeg();
    tjhandle tj = tjInitDecompress();
    const kavelon_domain::EditRecipe recipe = bench_recipe();
    for (auto _ : state) {
        kavelon_image::Rgba8Image image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), image.pixels.data(), kWidth, 0, kHeight, TJPF_RGBA, 0) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(kavelon_image::Rgba8Image::apply(image, recipe));
    }
    tjDestroy(tj);
}
BENCHMARK(BM_PlainDecodePlusRecipe24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
