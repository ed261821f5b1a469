// The compare view on four 24-megapixel JPEGs: a slider change to its
// rendered images on the one frame or on all four, the open to every
// preview shown, and what storing the recipes after each step would cost.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "../components/kavelon-image/tests/support/image_builders.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/compare/open.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"

namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using namespace kavelon_edit;

constexpr int kWidth = 6000, kHeight = 4000;

// Photo-like frames (gradients with fine noise), each its own.
struct FourPhotos {
    kavelon_base::TempDir dir{"kavelon-bench-"};
    std::vector<OpenCandidate> photos;

    FourPhotos() {
        for (int i = 0; i < 4; ++i) {
            kavelon_test::Bytes rgb(std::size_t{kWidth} * kHeight * 3);
            std::uint32_t seed = 12345u + static_cast<std::uint32_t>(i) * 7919u;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    const int noise = static_cast<int>(seed >> 28) - 8;
                    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
                    p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise + i * 20, 0, 255));
                    p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
                    p[2] = static_cast<std::uint8_t>(std::clamp(((x + y) / 16) % 256 + noise, 0, 255));
                }
            }
            const auto jpeg = kavelon_test::encode_jpeg(rgb, kWidth, kHeight, 90, TJSAMP_420);
            const auto path = dir / ("IMG_" + std::to_string(i) + ".jpg");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            photos.push_back(
                {PhotoId("local:bench/IMG_" + std::to_string(i) + ".jpg"), path.filename().string(), path});
        }
    }
};

const FourPhotos& four_photos() {
    static const FourPhotos photos;
    return photos;
}

// Hands out handles at once: the upload to the graphics card is not part
// of these figures.
class NoTextures final : public FrameTextures {
public:
    std::optional<TextureRef> upload(std::string_view, const kavelon_image::Rgba8Image& image) override {
        return TextureRef{++next_, image.width, image.height};
    }
    void release(const TextureRef&) override {}

private:
    std::uint64_t next_ = 0;
};

// The window's side of a repaint: the UI thread sleeps until the worker
// asks for a frame, as the real loop does.
class Wakeup final : public kavelon_base::Repainter {
public:
    void request_repaint() override {
        {
            std::lock_guard lock(mutex_);
            ++requests_;
        }
        woken_.notify_one();
    }
    void request_repaint_after(std::chrono::duration<double>) override { request_repaint(); }

    // Polls the view at each repaint until `done` holds.
    template <class Done>
    void frames_until(Comparison& view, Done done) {
        for (;;) {
            view.poll();
            if (done()) return;
            std::unique_lock lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(50), [&] { return requests_ != seen_; });
            seen_ = requests_;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::uint64_t requests_ = 0, seen_ = 0;
};

Comparison open_four(const std::shared_ptr<Wakeup>& wakeup) {
    OpenRequest request;
    request.photos = four_photos().photos;
    CompareServices services;
    services.textures = std::make_shared<NoTextures>();
    services.repaint = wakeup;
    return std::move(*open_comparison(std::move(request), std::move(services)).comparison);
}

bool all_show(const Comparison& view, std::size_t frames, const EditRecipe& recipe) {
    for (std::size_t i = 0; i < frames; ++i) {
        if (view.entries[i].rendered_recipe != recipe) return false;
    }
    return true;
}

EditRecipe look(bool full) {
    EditRecipe r;
    r.contrast = 0.15f;
    r.highlights = -0.3f;
    r.shadows = 0.25f;
    r.saturation = 0.1f;
    r.vibrance = 0.2f;
    r.temperature = 0.1f;
    if (full) {
        r.noise_reduction = kavelon_domain::NoiseReduction::Medium;
        r.clarity = 0.3f;
        r.sharpen = {0.5f, 1.2f, 0.02f};
        r.vignette = -0.2f;
        r.curves.rgb.insert_sorted(0.5f, 0.55f);
    }
    return r.normalized();
}

// Arguments: 0 one frame edited, 1 edits synchronised over all four; 0 tone
// and colour sliders, 1 with detail filters, vignette and a curve.
void BM_CompareSliderChange(benchmark::State& state) {
    const bool all = state.range(0) == 1;
    auto wakeup = std::make_shared<Wakeup>();
    Comparison view = open_four(wakeup);
    view.sync_edits = all;
    wakeup->frames_until(view, [&] { return all_show(view, 4, EditRecipe{}); });
    EditRecipe recipe = look(state.range(1) == 1);
    const std::size_t targets = all ? 4 : 1;
    int step = 0;
    for (auto _ : state) {
        recipe.exposure = 0.01f * static_cast<float>(++step % 50 + 1);
        view.set_recipe(0, recipe);
        view.commit_edit();
        wakeup->frames_until(view, [&] { return all_show(view, targets, recipe); });
    }
    state.counters["frames"] = static_cast<double>(targets);
}
BENCHMARK(BM_CompareSliderChange)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"all", "detail"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CompareOpenToPreviews(benchmark::State& state) {
    (void)four_photos();
    auto wakeup = std::make_shared<Wakeup>();
    for (auto _ : state) {
        Comparison view = open_four(wakeup);
        wakeup->frames_until(view, [&] { return all_show(view, 4, EditRecipe{}); });
    }
}
BENCHMARK(BM_CompareOpenToPreviews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The four recipes of a view written to a catalogue file, one statement
// each, as storing after every committed step would do.
void BM_CompareStoreFourRecipes(benchmark::State& state) {
    kavelon_base::TempDir dir("kavelon-bench-");
    auto store = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
    if (!store) {
        state.SkipWithError("catalogue not opened");
        return;
    }
    kavelon_domain::EditRecipeRecord record{look(true), "5343600:1700000000000000000"};
    int step = 0;
    for (auto _ : state) {
        record.recipe.exposure = 0.01f * static_cast<float>(++step % 50);
        for (const auto& photo : four_photos().photos) {
            if (!(*store)->save_edit_recipe_inner(photo.id, record)) state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_CompareStoreFourRecipes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
