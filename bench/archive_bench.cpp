// The local ZIP export of camera-sized photos, and the frame of the
// "Export to ZIP" window over a large choice.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

#include "archive/archive_writer.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_ui/headless.hpp"
#include "photo_like.hpp"

namespace {

namespace fs = std::filesystem;

// 500 photo-like 24-megapixel JPEGs, each with bytes of its own at the end.
// KAVELON_BENCH_ARCHIVE_PHOTOS names a folder to use (and fill when empty),
// so the comparison script hands the same files to the other tools.
std::vector<fs::path> camera_photos(const fs::path& folder) {
    std::vector<fs::path> files;
    const auto& jpeg = kavelon_bench::photo_like_jpeg();
    for (int i = 0; i < 500; ++i) {
        const fs::path file = folder / fmt::format("IMG_{:04}.JPG", i);
        // A file already in the folder is kept as it is, so a second run over the same folder
        // writes nothing; only the name is checked, not the content.
        if (!fs::exists(file)) {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            // The index goes out as decimal text after the JPEG's own bytes, so IMG_0007.JPG ends
            // with the digit 7 and no two files are equal.
            out << i;
        }
        files.push_back(file);
    }
    return files;
}

void BM_LocalArchive500Photos(benchmark::State& state) {
    kavelon_base::TempDir own("kavelon-bench-");
    const char* given = std::getenv("KAVELON_BENCH_ARCHIVE_PHOTOS");
    // The temporary folder is made even when a folder is given, because out.zip goes there and so
    // stays out of the photo folder.
    const fs::path folder = given ? fs::path(given) : own.path();
    const auto files = camera_photos(folder);
    std::vector<kavelon_app::ArchiveEntry> entries;
    for (const auto& f : files) entries.push_back({f.string(), f.filename().string(), "", std::nullopt, false, 92});
    const fs::path dest = own / "out.zip";
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // The budget is built inside the loop, so each write starts with a fresh one instead of
        // sharing one that began with the first iteration.
        auto report = kavelon_desktop::archive::write_archive(dest, entries,
                                                             kavelon_desktop::archive::ArchiveBudget::starting_now());
        if (!report) {
            state.SkipWithError(report.error().c_str());
            break;
        }
        bytes += report->bytes;
        // Removing the archive is kept out of the measured time, and the next iteration again
        // starts without a file at the destination.
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
    // The rate needs the total over all iterations, which is why bytes is summed in the loop and
    // reported once after it.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// Wall time also counts waits for the disk and work on other threads, which the CPU time of the
// calling thread would leave out.
BENCHMARK(BM_LocalArchive500Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A backend that does no work: no destination is chosen, and start reports success without writing
// a file, so no real export runs beside the measured frames.
class IdleArchive final : public kavelon_app::ArchiveBackend {
public:
    std::optional<fs::path> choose_destination(const std::string&, const std::optional<fs::path>&) override {
        return std::nullopt;
    }
    std::expected<void, std::string> start(const fs::path&, std::vector<kavelon_app::ArchiveEntry>) override {
        return {};
    }
    void shutdown() override {}
};

// One frame with the window open over 10,000 chosen frames.
void BM_ArchiveWindowFrame10000(benchmark::State& state) {
    auto app = std::make_unique<kavelon_app::KavelonApp>(
        [](const char*) -> std::optional<std::string> { return std::nullopt; });
    kavelon_ui::HeadlessUi ui;
    // The first frame is drawn before the gallery exists, which keeps the application's
    // first-frame work out of the measured loop.
    ui.frame([&] { app->ui(ui); });
    kavelon_gallery::Gallery g;
    for (int i = 0; i < 10'000; ++i) {
        kavelon_gallery::GalleryItem item;
        item.id = kavelon_domain::PhotoId(fmt::format("local:bench/IMG_{:05}.jpg", i));
        item.name = fmt::format("IMG_{:05}.jpg", i);
        item.media_path = fs::path("/nonexistent/bench") / item.name;
        item.size = 8'000'000;
        g.items.push_back(std::move(item));
    }
    app->install_gallery(std::move(g));
    // The ids are read back from the installed gallery because g has been moved from by now. The
    // selection and the backend are both in place before export_archive is called.
    for (const auto& item : app->gallery.gallery->items) app->selection.checked.push_back(item.id);
    app->backends.archive = std::make_shared<IdleArchive>();
    app->export_archive();
    double t = 0.0;
    for (auto _ : state) {
        // The clock moves by a sixtieth of a second per frame, so 60 iterations pass for one
        // second in the interface, however fast they really run.
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app->ui(ui); });
    }
    // If the window had closed on the way, the figures would describe frames without it, so the
    // run is then marked as failed.
    if (!app->exports.archive_dialog_open) state.SkipWithError("the window did not stay open");
}
BENCHMARK(BM_ArchiveWindowFrame10000)->Unit(benchmark::kMicrosecond);

}  // namespace
