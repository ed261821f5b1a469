// The demo tour: what its strip and driver add to a frame, and how long its
// slowest step holds the UI thread over six 24-megapixel frames (a step
// only starts work; decoding and rendering stay on their workers).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/demo_tour.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_ui/headless.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include "photo_like.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::DemoTour;

kavelon_app::Environment english() {
    return [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "LANG") return std::string("en_US.UTF-8");
        return std::nullopt;
    };
}

// Recipes kept in memory, so the export plans edited copies as it would
// with the catalogue.
class MemoryEdits final : public kavelon_edit::edit_store::EditBackend {
public:
    std::expected<std::optional<kavelon_domain::EditRecipeRecord>, std::string> load(const kavelon_domain::PhotoId& p) override {
        const auto found = rows_.find(p);
        if (found == rows_.end()) return std::optional<kavelon_domain::EditRecipeRecord>{};
        return std::optional(found->second);
    }
    std::expected<std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord>>, std::string> load_all()
        override {
        return std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord>>(rows_.begin(), rows_.end());
    }
    std::expected<void, std::string> save(const kavelon_domain::PhotoId& p,
                                          const kavelon_domain::EditRecipeRecord& r) override {
        rows_[p] = r;
        return {};
    }
    std::expected<void, std::string> remove(const kavelon_domain::PhotoId& p) override {
        rows_.erase(p);
        return {};
    }

private:
    std::map<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord> rows_;
};

struct Frames {
    kavelon_ui::HeadlessUi ui;
    double t = 0.0;
    void run(kavelon_app::KavelonApp& app, double seconds = 1.0 / 60.0) {
        t += seconds;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
};

// A frame of the start screen, with or without a paused tour held: the
// difference is the strip and the driver.
void frame_with_tour(benchmark::State& state, bool held) {
    Frames frames;
    kavelon_app::KavelonApp app(english());
    app.startup.desktop = true;
    if (held) app.sources.demo_tour = DemoTour{"/home/user/Photos/trip/print", std::nullopt, 3, 0.0f, true};
    for (int i = 0; i < 5; ++i) frames.run(app);
    for (auto _ : state) frames.run(app);
}
void BM_FrameWithoutTour(benchmark::State& state) { frame_with_tour(state, false); }
void BM_FrameWithTourStrip(benchmark::State& state) { frame_with_tour(state, true); }
BENCHMARK(BM_FrameWithoutTour)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithTourStrip)->Unit(benchmark::kMicrosecond);

// The strip and the driver alone in a bare frame, against the bare frame.
void strip_alone(benchmark::State& state, bool held) {
    kavelon_ui::HeadlessUi ui;
    DemoTour tour{"/home/user/Photos/trip/print", std::nullopt, 3, 0.0f, true};
    double t = 0.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] {
            if (!held) return;
            const bool shown = tour.paused;
            const bool due = kavelon_app::demo_tour::tick(tour, ImGui::GetIO().DeltaTime);
            kavelon_app::demo_tour::StripAnswers answers;
            if (ImGui::BeginViewportSideBar("kavelon_demo_tour", ImGui::GetMainViewport(), ImGuiDir_Up, 60.0f, 0)) {
                answers = kavelon_app::demo_tour::draw_strip(tour);
            }
            ImGui::End();
            benchmark::DoNotOptimize(kavelon_app::demo_tour::apply(tour, answers, shown, due, [](DemoTour&) {}));
        });
    }
}
void BM_BareFrame(benchmark::State& state) { strip_alone(state, false); }
void BM_TourStripAlone(benchmark::State& state) { strip_alone(state, true); }
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TourStripAlone)->Unit(benchmark::kMicrosecond);

// Six copies of the 24-megapixel frame, made once per run.
const fs::path& large_folder() {
    static const auto dir = [] {
        auto d = std::make_unique<kavelon_base::TempDir>("kavelon-bench-tour-");
        const auto& jpeg = kavelon_bench::photo_like_jpeg();
        for (int i = 0; i < 6; ++i) {
            std::ofstream(d->path() / ("IMG_000" + std::to_string(i) + ".jpg"), std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        }
        return d;
    }();
    return dir->path();
}

// Every step on the UI thread, each followed by one frame as the strip
// gives it; the manual time is the slowest step, the counters each step's.
void BM_DemoTourSlowestStep(benchmark::State& state) {
    const fs::path& folder = large_folder();
    std::array<double, kavelon_app::DEMO_TOUR_STEPS> totals{};
    for (auto _ : state) {
        kavelon_base::TempDir out("kavelon-bench-tour-print-");
        Frames frames;
        kavelon_app::KavelonApp app(english());
        app.startup.desktop = true;
        app.catalogue.edits.attach_backend(std::make_shared<MemoryEdits>());
        frames.run(app);
        if (!app.scan_folder_sync(folder)) {
            state.SkipWithError("the folder could not be scanned");
            return;
        }
        DemoTour tour{out.path() / "print", std::nullopt, 0, 0.0f, true};
        kavelon_app::demo_tour::AppOperations operations(app);
        double slowest = 0.0;
        while (!tour.finished()) {
            const std::uint64_t step = tour.step;
            const auto start = std::chrono::steady_clock::now();
            (void)kavelon_app::demo_tour::step(tour, operations, frames.ui);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            totals[step] += took;
            slowest = std::max(slowest, took);
            frames.run(app);
        }
        state.SetIterationTime(slowest);
        // The copy's end, so the next round starts on an idle machine.
        while (app.exports.routing_session) frames.run(app);
    }
    for (std::size_t i = 0; i < totals.size(); ++i) {
        state.counters["step" + std::to_string(i) + "_ms"] =
            benchmark::Counter(totals[i] * 1000.0 / static_cast<double>(state.iterations()));
    }
}
BENCHMARK(BM_DemoTourSlowestStep)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The reference: one frame of the same gallery with nothing running.
void BM_FrameOverSixLargeFrames(benchmark::State& state) {
    Frames frames;
    kavelon_app::KavelonApp app(english());
    app.startup.desktop = true;
    frames.run(app);
    if (!app.scan_folder_sync(large_folder())) {
        state.SkipWithError("the folder could not be scanned");
        return;
    }
    for (int i = 0; i < 5; ++i) frames.run(app);
    for (auto _ : state) frames.run(app);
}
BENCHMARK(BM_FrameOverSixLargeFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
