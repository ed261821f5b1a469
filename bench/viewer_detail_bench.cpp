// The viewer's tiers of an unedited 24-megapixel frame at each detail cap,
// from an empty preview store and from one holding the full tier, beside
// libjpeg-turbo decoding the same file in the same iteration the way djpeg
// does (row by row, nothing kept): the first tier against a quarter-scale
// decode, the full tier against a full decode. Goals, cold: first_vs_quarter
// at most 1, full_vs_decode at most 1.3.
//
// The frame is a real photograph enlarged to 6000 x 4000 and encoded at
// quality 90, written to KAVELON_BENCH_PHOTO when that names a file not yet
// there (and read from it when it is). Each case views it once untimed,
// then KAVELON_BENCH_VIEWS times (9 when not set), and reports the min and
// the median of each figure.

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/resource.h>

#include <jpeglib.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "corpus.hpp"
#include "photo_like.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "kavelon_preview/pixel_buffers.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/preview_loader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_preview;
using Clock = std::chrono::steady_clock;

kavelon_test::Bytes enlarged_photograph() {
    const auto path = kavelon_bench::corpus_file(kavelon_bench::kLargeExifJpeg);
    if (!path) return kavelon_bench::photo_like_jpeg();
    const auto frame = kavelon_image::decode_image(kavelon_bench::read_all(*path));
    if (!frame) return kavelon_bench::photo_like_jpeg();
    const auto big = kavelon_image::Rgba8Image::resized(kavelon_image::to_rgba8(*frame), kavelon_bench::kPhotoWidth,
                                                        kavelon_bench::kPhotoHeight);
    kavelon_test::Bytes rgb;
    rgb.reserve(big.pixels.size() / 4 * 3);
    for (std::size_t i = 0; i < big.pixels.size(); i += 4) rgb.insert(rgb.end(), &big.pixels[i], &big.pixels[i + 3]);
    return kavelon_test::encode_jpeg(rgb, kavelon_bench::kPhotoWidth, kavelon_bench::kPhotoHeight, 90, TJSAMP_420);
}

void write_file(const fs::path& path, const kavelon_test::Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const kavelon_base::TempDir& folder() {
    static const kavelon_base::TempDir dir("kavelon-bench-detail-");
    return dir;
}

const fs::path& photo() {
    static const fs::path path = [] {
        const char* given = std::getenv("KAVELON_BENCH_PHOTO");
        const fs::path path = given ? fs::path(given) : folder().path() / "frame.jpg";
        if (!fs::exists(path)) write_file(path, enlarged_photograph());
        return path;
    }();
    return path;
}

// The frame with a comment naming `n`: the same pixels under a store key of
// its own, so every view of a copy is cold.
fs::path copy_of_photo(int n) {
    const fs::path path = folder().path() / fmt::format("copy{}.jpg", n);
    if (fs::exists(path)) return path;
    const kavelon_test::Bytes jpeg = kavelon_bench::read_all(photo());
    const std::string text = fmt::format("copy {}", n);
    kavelon_test::Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xFE, 0, static_cast<std::uint8_t>(text.size() + 2)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    write_file(path, out);
    return path;
}

// Processor time of the whole process: the viewer's threads and the
// reference's one alike.
double process_cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The file in one read, as djpeg's buffered reads take it.
std::vector<std::uint8_t> read_whole(const fs::path& path) {
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// djpeg's work: read the file, decode at `eighths`, one row at a time.
double reference_decode_ms(unsigned eighths) {
    const auto start = Clock::now();
    const auto bytes = read_whole(photo());
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), bytes.size());
    jpeg_read_header(&c, TRUE);
    c.scale_num = eighths;
    c.scale_denom = 8;
    jpeg_start_decompress(&c);
    std::vector<JSAMPLE> row(std::size_t{c.output_width} * static_cast<std::size_t>(c.output_components));
    JSAMPROW rows[] = {row.data()};
    while (c.output_scanline < c.output_height) jpeg_read_scanlines(&c, rows, 1);
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return ms_since(start);
}

struct NoRepaint final : kavelon_base::Repainter {
    void request_repaint() override {}
    void request_repaint_after(std::chrono::duration<double>) override {}
};

struct Tiers {
    double first_ms = 0, full_ms = 0;
    kavelon_image::Rgba8Image full;
};

// One request to its full tier. Tiers go back as the viewer gives them
// back once on screen or replaced; the full tier is kept when asked.
std::optional<Tiers> view(PreviewLoader& loader, const Request& r, bool keep_full) {
    const auto start = Clock::now();
    if (!loader.request(r)) return std::nullopt;
    Tiers t;
    for (bool done = false; !done;) {
        for (auto& m : loader.drain()) {
            auto* ready = std::get_if<PreviewMessage::Ready>(&m.value);
            if (!ready) return std::nullopt;
            if (t.first_ms == 0) t.first_ms = ms_since(start);
            done = ready->tier == PreviewSize::Full;
            if (done && keep_full) t.full = std::move(ready->image);
            else pixel_buffers::give(std::move(ready->image.pixels));
        }
        if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    t.full_ms = ms_since(start);
    return t;
}

// A copy of the frame viewed with its store empty, or once more after its
// full tier was stored. One loader serves every iteration, as the viewer's
// does while it pages: the store job of the copy before is dropped once
// the next is asked for, and tier buffers are reused.
std::optional<Tiers> view_copy(PreviewLoader& loader, PreviewCacheBackend& cache, int n, std::uint32_t max_side,
                               bool stored) {
    Request r;
    r.id = kavelon_domain::PhotoId(fmt::format("p{}", n));
    r.path = copy_of_photo(n);
    r.max_side = max_side;
    auto first = view(loader, r, stored);
    if (!first || !stored) return first;
    // Written here rather than by the store thread, which yields to anything.
    write_store(cache, StoreJob{std::move(first->full), preview_keys(r)->full_key, r.hash_algorithm, r.encoding});
    return view(loader, r, false);
}

struct Figures {
    std::map<std::string, std::vector<double>> runs;
    void add(const std::string& name, double value) { runs[name].push_back(value); }
    void report(benchmark::State& state) {
        for (auto& [name, v] : runs) {
            std::sort(v.begin(), v.end());
            state.counters[name + "_min"] = v.front();
            state.counters[name + "_median"] = v[(v.size() - 1) / 2];
        }
    }
};

// The loader's store thread winds down after it, holding the store: the
// store's folder goes only once the thread let go, or an abandoned write
// would make the folder again.
void outlive_store_thread(const SharedPreviewCache& cache) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (cache.use_count() > 1 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Views per case: KAVELON_BENCH_VIEWS, 9 when not set.
int views() {
    const char* given = std::getenv("KAVELON_BENCH_VIEWS");
    return given ? std::max(1, std::atoi(given)) : 9;
}

void BM_ViewerDetailGoals(benchmark::State& state) {
    const auto max_side = static_cast<std::uint32_t>(state.range(0));
    const bool stored = state.range(1) != 0;
    static int copies = 0;
    kavelon_base::TempDir data("kavelon-bench-store-");
    SharedPreviewCache cache = preview_cache::open_preview_cache_in(data.path());
    std::optional<PreviewLoader> loader = PreviewLoader::spawn(std::make_shared<NoRepaint>(), cache, make_budget_cell());
    // Paging had shown a frame before: its threads run and its buffers are kept.
    (void)view_copy(*loader, *cache, ++copies, max_side, false);
    Figures f;
    for (auto _ : state) {
        const int n = ++copies;
        (void)copy_of_photo(n);
        const double quarter = reference_decode_ms(2);
        const double cpu_start = process_cpu_ms();
        const auto tiers = view_copy(*loader, *cache, n, max_side, stored);
        const double cpu_viewer = process_cpu_ms() - cpu_start;
        const double full = reference_decode_ms(8);
        if (!tiers) return state.SkipWithError("no full tier");
        state.SetIterationTime(tiers->full_ms / 1000.0);
        if (!stored) {
            f.add("viewer_cpu_ms", cpu_viewer);
            f.add("first_tier_ms", tiers->first_ms);
            f.add("quarter_decode_ms", quarter);
            f.add("first_vs_quarter", tiers->first_ms / quarter);
        }
        f.add("full_tier_ms", tiers->full_ms);
        f.add("full_decode_ms", full);
        f.add("full_vs_decode", tiers->full_ms / full);
    }
    f.report(state);
    loader.reset();
    outlive_store_thread(cache);
}
BENCHMARK(BM_ViewerDetailGoals)
    ->ArgNames({"max_side", "stored"})
    ->ArgsProduct({{2560, 4096, 6144}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(views());

}  // namespace
