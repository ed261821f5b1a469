// Scanning a folder of 10,000 JPEGs and reading each one's capture date
// through the bounded metadata read.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "../components/kavelon-image/tests/support/image_builders.hpp"
#include "corpus.hpp"
#include "photo_folder.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_local/scan.hpp"

namespace {

using kavelon_bench::kPhotos;
using kavelon_bench::photo_folder;

// Scans the folder and reads each photo's capture date, as many times as
// the state asks. Counters show the work per file: parses (one per read of
// the file's bytes) and bytes read must stay at one bounded prefix.
void scan_and_date(benchmark::State& state, const std::filesystem::path& folder) {
    std::int64_t files = 0, parses = 0, bytes = 0, dated = 0;
    for (auto _ : state) {
        const auto photos = kavelon_local::scan::scan_directory(folder, {});
        if (!photos) {
            state.SkipWithError("scan failed");
            return;
        }
        for (const auto& photo : *photos) {
            const auto date = kavelon_image::metadata::read_metadata_with_fallback(
                photo.path,
                [&](std::span<const std::uint8_t> b) {
                    ++parses;
                    bytes += static_cast<std::int64_t>(b.size());
                    return kavelon_image::exif::capture_date(b);
                },
                [](const auto& taken) { return !taken.has_value(); });
            if (date && *date) ++dated;
            benchmark::DoNotOptimize(date);
        }
        files += static_cast<std::int64_t>(photos->size());
    }
    state.SetItemsProcessed(files);
    state.counters["files_per_scan"] = static_cast<double>(files) / static_cast<double>(state.iterations());
    state.counters["parses_per_file"] = static_cast<double>(parses) / static_cast<double>(files);
    state.counters["bytes_per_file"] = static_cast<double>(bytes) / static_cast<double>(files);
    state.counters["dated_fraction"] = static_cast<double>(dated) / static_cast<double>(files);
}

// Argument 0: files shorter than the prefix; 1: 4 MiB files.
void BM_ScanAndCaptureDates(benchmark::State& state) { scan_and_date(state, photo_folder(state.range(0) != 0).path()); }
BENCHMARK(BM_ScanAndCaptureDates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same over copies of a real camera JPEG whose EXIF block carries a
// large maker note. Each copy keeps the file's first 256 KiB (everything
// the bounded read sees) with a capture time of its own; the rest of its
// length is a sparse hole.
std::unique_ptr<kavelon_base::TempDir> make_camera_folder(const std::filesystem::path& source) {
    auto d = std::make_unique<kavelon_base::TempDir>("kavelon-bench-camera-");
    const auto jpeg = kavelon_bench::read_all(source);
    const std::string marker = "2014:04:29 14:25:26";  // DateTimeOriginal of the photo
    const auto at = std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end()) - jpeg.begin();
    if (at + marker.size() > jpeg.size()) return nullptr;
    const std::size_t head = std::min(jpeg.size(), kavelon_image::metadata::kPrefixBytes);
    for (int i = 0; i < kPhotos; ++i) {
        std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(head));
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2014:04:29 %02d:%02d:%02d", (i / 3600) % 24, (i / 60) % 60, i % 60);
        std::memcpy(bytes.data() + at, stamp, 19);
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", i);
        {
            std::ofstream out(d->path() / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::filesystem::resize_file(d->path() / name, jpeg.size());
    }
    return d;
}

void BM_ScanAndCaptureDatesCameraJpeg(benchmark::State& state) {
    const auto source = kavelon_bench::corpus_file(kavelon_bench::kLargeExifJpeg);
    if (!source) {
        state.SkipWithError("camera photographs not available (scripts/fetch-corpus)");
        return;
    }
    static const auto folder = make_camera_folder(*source);
    if (!folder) {
        state.SkipWithError("unexpected camera photograph");
        return;
    }
    scan_and_date(state, folder->path());
}
BENCHMARK(BM_ScanAndCaptureDatesCameraJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The listing alone, for comparison.
void BM_ScanOnly(benchmark::State& state) {
    const auto& dir = photo_folder(false);
    for (auto _ : state) {
        auto photos = kavelon_local::scan::scan_directory(dir.path(), {});
        benchmark::DoNotOptimize(photos);
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
