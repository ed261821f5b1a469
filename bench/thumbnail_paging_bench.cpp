// Paging a 10,000-photo gallery (bench/shoot_folder.hpp) faster than its
// thumbnails are made, with an empty preview store: a screen of 30 cells
// paged down 8 times a second for 5 seconds, a frame drawn every 16 ms,
// then the view stops. Reported: the time from the stop until every cell
// of that screen has its thumbnail; beside it the time a fresh session
// takes to make that same screen (the floor the stop is held to), and the
// thumbnails made while paging. `drop:0` asks as the grid did before the
// requests of cells scrolled away were dropped (each cell on its own),
// for comparison.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "shoot_folder.hpp"
#include "thumbnail_grid.hpp"

namespace {

using namespace kavelon_preview;
using kavelon_bench::Clock;

constexpr std::size_t kScreen = 30;
constexpr int kPages = 40;
constexpr auto kPageEvery = std::chrono::milliseconds(125);

struct Store {
    kavelon_base::TempDir data{"kavelon-bench-store-"};
    SharedPreviewCache cache = preview_cache::open_preview_cache_in(data.path());
};

GalleryLoadSession open_session(const kavelon_bench::ShootFolder& f, const Store& store) {
    return loader::spawn_load(f.folder, f.folder, {}, std::make_shared<kavelon_bench::NoRepaint>(),
                              ThumbnailSettings{store.cache, 320, HashAlgorithm::AreaAverage});
}

void page(GalleryLoadSession& session, std::span<const kavelon_gallery::GalleryItem> items,
          kavelon_bench::Asking asking, std::set<kavelon_domain::PhotoId>& shown) {
    for (int p = 0; p < kPages; ++p) {
        const std::size_t first = static_cast<std::size_t>(p) * kScreen;
        const auto next = Clock::now() + kPageEvery;
        while (Clock::now() < next) {
            for (auto& id : kavelon_bench::grid_frame(session, items, first, first + kScreen,
                                                      std::chrono::milliseconds(16), asking)) {
                shown.insert(id);
            }
        }
    }
}

void BM_PagingStops10k(benchmark::State& state) {
    const auto asking = state.range(0) != 0 ? kavelon_bench::Asking::Frame : kavelon_bench::Asking::CellByCell;
    const kavelon_bench::ShootFolder* f = kavelon_bench::shoot_folder();
    if (!f) return state.SkipWithError("no corpus");
    const std::size_t stop = static_cast<std::size_t>(kPages) * kScreen;
    double stop_ms = 0, alone_ms = 0, made = 0;
    for (auto _ : state) {
        {
            Store store;
            GalleryLoadSession session = open_session(*f, store);
            const auto items = kavelon_bench::until_done(session);
            if (!items || items->size() < stop + kScreen) return state.SkipWithError("folder not opened");
            std::set<kavelon_domain::PhotoId> shown;
            page(session, *items, asking, shown);
            made += static_cast<double>(shown.size());
            const auto stopped = Clock::now();
            if (!kavelon_bench::until_screen_complete(session, *items, stop, stop + kScreen, shown, asking)) {
                return state.SkipWithError("the screen was not completed");
            }
            stop_ms += kavelon_bench::ms_since(stopped);
        }
        Store store;
        GalleryLoadSession session = open_session(*f, store);
        const auto items = kavelon_bench::until_done(session);
        const auto start = Clock::now();
        if (!items || !kavelon_bench::until_screen_complete(session, *items, stop, stop + kScreen)) {
            return state.SkipWithError("the screen was not made");
        }
        alone_ms += kavelon_bench::ms_since(start);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["stop_to_complete_ms"] = stop_ms / n;
    state.counters["screen_alone_ms"] = alone_ms / n;
    state.counters["made_while_paging"] = made / n;
}
BENCHMARK(BM_PagingStops10k)
    ->ArgName("drop")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
