// Opening a folder of 10,000 JPEGs until its gallery is installed, and the
// folder browser's listing of a folder of 10,000 entries.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_ui/headless.hpp"
#include "photo_folder.hpp"

namespace {

kavelon_app::Environment no_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// From the call that opens the folder to the frame that installs its
// gallery: the scan, the capture dates, the build and the installation,
// with frames drawn meanwhile as the window would. The first iteration
// warms the file cache; the figures are of warm runs.
void BM_OpenFolderToInstalledGallery(benchmark::State& state) {
    const auto& folder = kavelon_bench::photo_folder(false);
    kavelon_ui::HeadlessUi ui;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<kavelon_app::KavelonApp>(no_environment());
        app->startup.desktop = true;
        state.ResumeTiming();
        app->open_folder_with_tree(folder.path(), ui, false);
        while (!app->gallery.gallery || app->gallery.loading) {
            ui.frame([&] { app->ui(ui); });
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (app->gallery.gallery->items.size() != static_cast<std::size_t>(kavelon_bench::kPhotos)) {
            state.SkipWithError("the gallery lacks frames");
            return;
        }
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kavelon_bench::kPhotos);
    state.counters["frames_per_open"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenFolderToInstalledGallery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// One listing thread's work on a folder of 10,000 photos: read, split into
// subfolders and photos, and sort by name.
void BM_BrowserListing(benchmark::State& state) {
    const auto& folder = kavelon_bench::photo_folder(false);
    const kavelon_app::BrowserLoad load{folder.path(), std::nullopt, 1, false};
    for (auto _ : state) {
        auto result = kavelon_app::session::run_browser_load(load, false);
        if (!result.outcome || result.outcome->files.size() != static_cast<std::size_t>(kavelon_bench::kPhotos)) {
            state.SkipWithError("listing failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kavelon_bench::kPhotos);
}
BENCHMARK(BM_BrowserListing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
