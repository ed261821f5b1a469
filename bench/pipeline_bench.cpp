// Edit pipeline, resizing, difference view and automatic enhancement on
// preview-sized (2560 x 1707) and full-size (6000 x 4000) frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>

#include "kavelon_image/difference.hpp"
#include "kavelon_image/enhance.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace {

using kavelon_domain::EditRecipe;
using kavelon_image::Rgba8Image;

// A smooth gradient with noise, so every filter has work to do.
const Rgba8Image& frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
    static std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, Rgba8Image> cache;
    auto [it, fresh] = cache.try_emplace({w, h, seed});
    if (fresh) {
        Rgba8Image& img = it->second;
        img.width = w;
        img.height = h;
        img.pixels.resize(std::size_t{w} * h * 4);
        std::uint32_t s = seed * 747796405u + 2891336453u;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                s = s * 1664525u + 1013904223u;
                std::uint8_t* p = img.pixels.data() + (y * w + x) * 4;
                const std::uint32_t n = s >> 27;
                p[0] = static_cast<std::uint8_t>((x * 200) / w + n);
                p[1] = static_cast<std::uint8_t>((y * 200) / h + n);
                p[2] = static_cast<std::uint8_t>(((x + y) * 100) / (w + h) + 60 + n);
                p[3] = 255;
            }
    }
    return it->second;
}

EditRecipe tone_only() {
    EditRecipe r;
    r.brightness = 0.05f;
    r.contrast = 0.15f;
    r.exposure = 0.2f;
    r.highlights = -0.3f;
    r.shadows = 0.25f;
    r.white_point = 0.1f;
    r.black_point = 0.05f;
    r.saturation = 0.1f;
    r.vibrance = 0.2f;
    r.temperature = 0.1f;
    r.tint = -0.05f;
    return r;
}

EditRecipe everything() {
    EditRecipe r = tone_only();
    r.noise_reduction = kavelon_domain::NoiseReduction::Strong;
    r.clarity = 0.4f;
    r.sharpen = {0.6f, 1.5f, 0.02f};
    r.vignette = -0.3f;
    r.grain = 0.2f;
    r.curves.rgb.insert_sorted(0.0f, 0.03f);
    r.curves.rgb.insert_sorted(0.5f, 0.55f);
    r.curves.rgb.insert_sorted(1.0f, 1.0f);
    r.curves.red.insert_sorted(0.0f, 0.0f);
    r.curves.red.insert_sorted(1.0f, 0.95f);
    return r;
}

void apply_case(benchmark::State& state, const EditRecipe& recipe) {
    const Rgba8Image& img = frame(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        Rgba8Image out = Rgba8Image::apply(img, recipe);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * img.width * img.height);
}

void BM_ApplyIdentity(benchmark::State& state) { apply_case(state, EditRecipe{}); }
void BM_ApplyToneOnly(benchmark::State& state) { apply_case(state, tone_only()); }
void BM_ApplyEverything(benchmark::State& state) { apply_case(state, everything()); }

BENCHMARK(BM_ApplyIdentity)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyToneOnly)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyEverything)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resized(benchmark::State& state) {
    const Rgba8Image& img = frame(6000, 4000);
    for (auto _ : state) {
        Rgba8Image out = Rgba8Image::resized(img, 320, 213);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_Resized)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Difference(benchmark::State& state) {
    const Rgba8Image& ref = frame(2560, 1707, 1);
    const Rgba8Image& other = frame(2560, 1707, 2);
    kavelon_domain::DifferenceSettings s;
    s.mode = static_cast<kavelon_domain::DifferenceMode>(state.range(0));
    for (auto _ : state) {
        Rgba8Image out = kavelon_image::difference::difference(ref, other, s);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_Difference)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoEnhance(benchmark::State& state) {
    const Rgba8Image& img = frame(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_image::enhance::auto_enhance(img));
}
BENCHMARK(BM_AutoEnhance)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
