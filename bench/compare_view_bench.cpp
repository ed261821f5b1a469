// One frame of the compare view drawn headless: four cells with every
// overlay on (grid, safe zones, marks, badges, capture data, histograms),
// the toolbar and the edit panel's place; alone, and with the slider move
// that causes it (a recipe for every frame and its render requests).

#include <benchmark/benchmark.h>

#include <imgui.h>

#include "kavelon_app/compare/view.hpp"
#include "kavelon_base/channel.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_domain::PhotoId;
using namespace kavelon_edit;

// A view whose worker is this struct: commands are taken and dropped.
struct BenchView {
    // Both channel ends stay empty until the spawn function below fills them. That function
    // captures this, so the struct must stay at its address. The view is declared last and is
    // therefore destroyed first, while its channel ends still exist.
    std::optional<kavelon_base::Receiver<render::Command>> commands;
    std::optional<kavelon_base::Sender<render::Message>> messages;
    std::optional<Comparison> view;

    BenchView() {
        std::vector<CompareFrame> frames;
        std::map<PhotoId, TextureRef> textures;
        for (std::uint64_t i = 0; i < 4; ++i) {
            const PhotoId id("local:bench/IMG_" + std::to_string(i) + ".jpg");
            frames.push_back({id, "IMG_" + std::to_string(i) + ".jpg", "/nonexistent/IMG.jpg"});
            // The handles 100 to 103 stand for no uploaded image, and the frames' path does not
            // exist, so neither files nor a graphics card are needed.
            textures[id] = {100 + i, 2560, 1707};
        }
        CompareServices services;
        // Takes the place of starting a worker: the repainter and the decode function are ignored,
        // and no thread runs. The view gets one end of each channel and this struct keeps the
        // other.
        services.spawn = [this](std::shared_ptr<kavelon_base::Repainter>, render::DecodeFn) {
            auto [command_tx, command_rx] = kavelon_base::unbounded_channel<render::Command>();
            auto [message_tx, message_rx] = kavelon_base::unbounded_channel<render::Message>();
            commands.emplace(std::move(command_rx));
            messages.emplace(std::move(message_tx));
            return render::EngineChannels{std::move(command_tx), std::move(message_rx)};
        };
        view.emplace(std::move(frames), textures, std::move(services));
        Comparison& v = *view;
        v.fullscreen = false;
        v.overlay.visible = true;
        v.overlay.safe_areas = true;
        v.show_exif = true;
        v.show_histogram = true;
        v.marks = {1, 2, 0, 0};
        for (Entry& e : v.entries) {
            e.recipe.exposure = 0.2f;
            // With the rendered recipe equal to the current one, each entry looks as if its image
            // were already up to date.
            e.rendered_recipe = e.recipe;
            e.histograms.emplace();
            // Gives uneven bars between 0 and 250 without random numbers: bin 35 holds 245 and bin
            // 36 wraps round to 1.
            for (std::size_t k = 0; k < e.histograms->luma.size(); ++k) e.histograms->luma[k] = static_cast<std::uint32_t>(k * 7 % 251);
            kavelon_image::ExifSummary exif;
            exif.make = "Maker";
            exif.model = "Model 5";
            exif.f_number = 2.8f;
            exif.exposure_time = 1.0f / 250.0f;
            exif.iso = 400;
            exif.focal_length = 50.0f;
            e.exif = exif;
        }
    }
    // Takes commands until the queue is empty. The channel has no size limit and no worker reads
    // it, so the slider benchmark would otherwise pile up requests for as long as it runs.
    void drain() {
        while (commands->try_recv()) {
        }
    }
};

// The time is passed by reference, so the clock goes on from one call to the next.
void draw(kavelon_ui::HeadlessUi& ui, Comparison& view, const kavelon_tags::TagCatalog& catalog, double& t) {
    t += 1.0 / 60.0;
    ui.set_time(t);
    ui.frame([&] {
        // Position and size apply to the next window begun, so both must be set before Begin; the
        // host window then covers the whole display.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        benchmark::DoNotOptimize(kavelon_app::compare::ui(view, ui, catalog));
        ImGui::End();
    });
}

// The view after its first frame in a full-HD window.
struct Scene {
    kavelon_ui::HeadlessUi ui{ImVec2(1920, 1080)};
    BenchView bench;
    const kavelon_tags::TagCatalog catalog;
    double t = 0.0;

    // The first frame is drawn here, during construction, so its one-time work falls outside the
    // measured loops.
    Scene() { frame(); }
    void frame() { draw(ui, *bench.view, catalog, t); }
};

void BM_CompareViewFrameFourCellsWithOverlays(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_CompareViewFrameFourCellsWithOverlays)->Unit(benchmark::kMicrosecond);

void BM_CompareViewFrameAtASliderMove(benchmark::State& state) {
    Scene scene;
    Comparison& view = *scene.bench.view;
    float exposure = 0.0f;
    for (auto _ : state) {
        // Climbs in steps of 0.01 and returns to 0 once it has passed 0.9, so neighbouring frames
        // differ in exposure and each set_recipe brings a real change.
        exposure = exposure > 0.9f ? 0.0f : exposure + 0.01f;
        // Starts from a copy of the current recipe, so only the exposure differs, as when a single
        // slider moves.
        kavelon_domain::EditRecipe recipe = view.entries[0].recipe;
        recipe.exposure = exposure;
        view.set_recipe(0, recipe);
        scene.frame();
        // Emptying the queue happens inside the timed loop, so its small cost is part of the
        // figure.
        scene.bench.drain();
    }
}
BENCHMARK(BM_CompareViewFrameAtASliderMove)->Unit(benchmark::kMicrosecond);

}  // namespace
