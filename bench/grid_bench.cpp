// The gallery grid: the band list, offsets and viewport search rebuilt every
// frame; a headless frame of the tile view; and the texture memory the grid
// keeps while it is scrolled from top to bottom.

#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavelon_app/gallery/gallery_bands.hpp"
#include "kavelon_app/gallery/grid_view.hpp"
#include "kavelon_app/gallery/thumbnail_residency.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_gallery::GalleryItem;

// Forty frames a day, every third one tall.
std::vector<GalleryItem> gallery_items(std::size_t n) {
    std::vector<GalleryItem> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        items[i].id = kavelon_domain::PhotoId("photos/IMG_" + std::to_string(i) + ".jpg");
        items[i].name = "IMG_" + std::to_string(i) + ".jpg";
        items[i].taken_at.timestamp = kavelon_domain::Timestamp(static_cast<std::int64_t>(i / 40) * 86'400 + 3'600);
        items[i].dimensions = i % 3 == 0 ? std::pair{4000u, 6000u} : std::pair{6000u, 4000u};
    }
    return items;
}

std::vector<std::size_t> all(std::size_t n) {
    std::vector<std::size_t> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Everything the virtual pass computes for one frame, at a viewport in the
// middle of the content. A second case reads every item's day, as an
// order the day groups do not follow would.
void BM_BandsAndViewportSearch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto items = gallery_items(n);
    const auto visible = all(n);
    // As the installed gallery keeps them.
    const auto days = kavelon_domain::sort::group_by_day(std::span<const GalleryItem>(items));
    for (auto _ : state) {
        const auto bands = kavelon_app::gallery_bands::gallery_bands(visible, items, 6, 231.0f, 30.0f, true,
                                                                     kavelon_settings::OrientationFilter::None, days);
        const auto offsets = kavelon_app::gallery_bands::band_offsets(bands, 4.0f);
        const float top = offsets.total / 2.0f;
        benchmark::DoNotOptimize(kavelon_app::gallery_bands::bands_in_viewport(offsets.tops, top, top + 700.0f));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BandsAndViewportSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_BandsReadingEveryItem(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto items = gallery_items(n);
    auto visible = all(n);
    std::swap(visible.front(), visible.back());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavelon_app::gallery_bands::gallery_bands(visible, items, 6, 231.0f, 30.0f, true,
                                                                           kavelon_settings::OrientationFilter::None));
    }
}
BENCHMARK(BM_BandsReadingEveryItem)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Cells with a thumbnail of their own, as the grid builds them.
class ThumbnailCells final : public kavelon_app::CellSource {
public:
    explicit ThumbnailCells(const std::vector<GalleryItem>& items) : items_(items) {}
    kavelon_app::CellInput cell_input(std::size_t index) override {
        kavelon_app::CellInput in;
        in.frame = &items_[index];
        in.thumbnail = kavelon_ui::TextureHandle{index + 2, 320, 213};
        in.is_active = index % 7 == 0;
        return in;
    }

private:
    const std::vector<GalleryItem>& items_;
};

struct GridWindow {
    kavelon_ui::HeadlessUi ui{ImVec2(1280.0f, 800.0f)};
    kavelon_app::CellContextMenu menu;
    double t = 0.0;

    kavelon_app::GridFrame frame(const std::vector<GalleryItem>& items, const std::vector<std::size_t>& visible,
                                 kavelon_app::CellSource& cells, std::optional<float> target) {
        kavelon_app::GridFrame out;
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 800));
            ImGui::Begin("grid", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            const kavelon_app::GridInput input{visible, items, {}, true, kavelon_settings::OrientationFilter::None,
                                               kavelon_app::ScrollRequest{target, 0.0f, 0.0f}};
            out = kavelon_app::TileView(ui, menu, cells, false).draw(input);
            ImGui::End();
        });
        return out;
    }
};

// One frame of the tile view over 10,000 frames, scrolled to the middle.
void BM_TileViewFrame(benchmark::State& state) {
    const auto items = gallery_items(10'000);
    const auto visible = all(items.size());
    ThumbnailCells cells(items);
    GridWindow window;
    window.frame(items, visible, cells, std::nullopt);
    window.frame(items, visible, cells, 400'000.0f);
    for (auto _ : state) benchmark::DoNotOptimize(window.frame(items, visible, cells, std::nullopt));
}
BENCHMARK(BM_TileViewFrame)->Unit(benchmark::kMicrosecond);

// Scrolls through 10,000 frames a screen at a time; every requested
// thumbnail arrives at once (320 × 213) and far ones are released as the
// grid does. Reports the most and the last texture bytes held.
void BM_ResidentThumbnailsWhileScrolling(benchmark::State& state) {
    const auto items = gallery_items(10'000);
    const auto visible = all(items.size());
    ThumbnailCells cells(items);
    const std::vector<std::uint8_t> pixels(320 * 213 * 4);
    std::size_t most = 0;
    std::size_t last = 0;
    for (auto _ : state) {
        GridWindow window;
        std::unordered_map<kavelon_domain::PhotoId, kavelon_ui::TextureHandle> thumbnails;
        float offset = 0.0f;
        for (;;) {
            const auto frame = window.frame(items, visible, cells, offset);
            for (const std::size_t index : frame.requested) {
                if (!thumbnails.contains(items[index].id)) {
                    thumbnails[items[index].id] =
                        *window.ui.textures().create(320, 213, pixels, kavelon_ui::TextureFilter::Linear);
                }
            }
            most = std::max(most, kavelon_app::resident_bytes(thumbnails));
            const auto keep = kavelon_app::keep_window(frame.first_position, frame.end_position, visible.size(),
                                                       frame.measures.columns);
            kavelon_app::release_far_thumbnails(thumbnails, visible, items, keep, {}, window.ui.textures());
            if (frame.end_position >= visible.size()) break;
            offset = frame.measures.scroll_offset + 700.0f;
        }
        last = kavelon_app::resident_bytes(thumbnails);
    }
    state.counters["most_MiB"] = static_cast<double>(most) / (1024.0 * 1024.0);
    state.counters["last_MiB"] = static_cast<double>(last) / (1024.0 * 1024.0);
    state.counters["unbounded_MiB"] = static_cast<double>(items.size()) * 320 * 213 * 4 / (1024.0 * 1024.0);
}
BENCHMARK(BM_ResidentThumbnailsWhileScrolling)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
