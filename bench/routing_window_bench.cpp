// The frame with the routing window open over a large selection, with
// volumes and print on, beside the same frame with the window closed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/headless.hpp"
#include "memory_tags.hpp"

namespace {

namespace kd = kavelon_domain;

// Dereferences the result of min_element, so v must not be empty. Google Benchmark passes one time
// per repetition, five here.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

constexpr std::size_t FRAMES = 10'000;
constexpr std::uint64_t TAGS = 50;

// Both tags_of and gallery_of build their ids here. The texts must stay identical, or the tag
// assignments would point at photos the gallery does not hold.
std::string key_of(std::size_t i) { return fmt::format("local:/photos/IMG_{:06}.jpg", i); }

// 50 tags, three on every frame.
kavelon_tags::StoredTags tags_of() {
    kavelon_tags::StoredTags stored;
    for (std::uint64_t t = 1; t <= TAGS; ++t) {
        // The flag is false for the multiples of 7, so tags 7, 14 and so on up to 49 differ from
        // the other 43.
        stored.tags.push_back(kd::Tag{kd::TagId::from_counter(t), *kd::TagName::parse(fmt::format("Tag {}", t)),
                                      {1, 2, 3}, static_cast<std::uint32_t>(t), t % 7 != 0});
    }
    for (std::size_t i = 0; i < FRAMES; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            // The offsets 0, 13 and 26 differ modulo 50, so a frame gets three different tags.
            // Frame 1 takes indices 7, 20 and 33, which are tags 8, 21 and 34 because numbering
            // starts at 1.
            stored.assignments.emplace_back(kd::PhotoId(key_of(i)), stored.tags[(i * 7 + k * 13) % TAGS].id);
        }
    }
    stored.highest_tag_number = TAGS;
    return stored;
}

kavelon_gallery::Gallery gallery_of() {
    kavelon_gallery::Gallery g;
    for (std::size_t i = 0; i < FRAMES; ++i) {
        kavelon_gallery::GalleryItem item;
        item.id = kd::PhotoId(key_of(i));
        item.name = fmt::format("IMG_{:06}.jpg", i);
        item.media_path = std::filesystem::path("/photos") / item.name;
        // Sizes run from 3,000,000 to 3,996,000 bytes in steps of 1000 and repeat after 997
        // frames.
        item.size = 3'000'000 + (i % 997) * 1000;
        item.dimensions = i % 3 == 0 ? kd::Dimensions{4000, 6000} : kd::Dimensions{6000, 4000};
        g.items.push_back(std::move(item));
    }
    return g;
}

struct Scene {
    kavelon_ui::HeadlessUi ui;
    // This lookup finds no variable, so the machine's environment cannot change the scene through
    // it.
    std::unique_ptr<kavelon_app::KavelonApp> app = std::make_unique<kavelon_app::KavelonApp>(
        [](const char*) -> std::optional<std::string> { return std::nullopt; });
    double t = 0.0;

    // Tags, gallery, selection and layout are in place before the closing frame() call, so the
    // first draw happens here, outside the timed loops.
    explicit Scene(bool window_open) {
        app->catalogue.tags.attach_backend(std::make_shared<bench::MemoryTagBackend>(tags_of()));
        app->gallery.gallery = gallery_of();
        for (const auto& item : app->gallery.gallery->items) app->selection.checked.push_back(item.id);
        auto& layout = app->exports.layout;
        layout.by_tags = true;
        layout.volumes = true;
        layout.capacity = kavelon_settings::CapacityProfile::Dvd;
        layout.for_print = true;
        layout.formats = {"10x15", "A4"};
        app->windows.routing = window_open;
        frame();
    }
    void frame() {
        // Time moves by a fixed sixtieth of a second per frame, whatever the real duration of the
        // frame.
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app->ui(ui); });
    }
};

// The frame that opens the window and plans the preview.
void BM_RoutingWindowFirstPlan10kFrames50Tags(benchmark::State& state) {
    Scene scene(true);
    for (auto _ : state) {
        // The constructor has already drawn a frame with the window open. Emptying the preview
        // makes the timed frame start without a stored result.
        scene.app->windows.routing_preview = {};
        scene.frame();
    }
    const auto& planned = scene.app->windows.routing_preview.result;
    // A counter of -1 means that no plan was present after the last frame, which keeps it apart
    // from a plan with zero files.
    state.counters["files"] = planned ? static_cast<double>(planned->files) : -1.0;
    state.counters["volumes"] = planned ? static_cast<double>(planned->volumes.size()) : -1.0;
}
BENCHMARK(BM_RoutingWindowFirstPlan10kFrames50Tags)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", min_of);

void BM_RoutingWindowFrame10kFrames50Tags(benchmark::State& state) {
    Scene scene(true);
    // The preview is left as the previous frame made it, unlike in the first-plan benchmark.
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_RoutingWindowFrame10kFrames50Tags)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", min_of);

void BM_Reference_FrameRoutingWindowClosed10kFrames(benchmark::State& state) {
    Scene scene(false);
    for (auto _ : state) scene.frame();
}
BENCHMARK(BM_Reference_FrameRoutingWindowClosed10kFrames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", min_of);

}  // namespace
