// Recipe stored form and tone-curve evaluation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "kavelon_domain/edits/curves.hpp"
#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/edits/recipe_record.hpp"

namespace {

using namespace kavelon_domain;

// A recipe with many fields set, so that writing, reading and comparing have plenty to go through.
// It is returned normalized, and the benchmarks below start from that form.
EditRecipe busy_recipe() {
    EditRecipe r = recipe(BuiltinPreset::PublishingSharpness);
    r.rotation_quarters = 1;
    r.crop = NormalizedCrop::make(0.05f, 0.1f, 0.8f, 0.75f);
    r.straighten = 1.37f;
    r.exposure = -0.2137f;
    r.temperature = 0.0431f;
    for (ToneCurve* c : {&r.curves.rgb, &r.curves.red, &r.curves.green, &r.curves.blue}) {
        // Fourteen inner points per curve, from x = 1/15 to 14/15. The heights stay inside 0 to 1:
        // i = 3 gives x = 0.2 and y = 0.086, and the last is about 0.83.
        for (int i = 1; i < 15; ++i) {
            const float x = static_cast<float>(i) / 15.0f;
            c->add_point(x, x * x * 0.9f + 0.05f);
        }
    }
    return r.normalized();
}

// `points` control points from x 0 to 1, alternately above and below the
// diagonal.
ToneCurve curve_with(int points) {
    ToneCurve c;
    for (int i = 0; i < points; ++i) {
        // Needs at least two points, as points - 1 is the divisor.
        const float x = static_cast<float>(i) / static_cast<float>(points - 1);
        // Three points give (0, 0), (0.5, 0.58) and (1, 0.95); the first would be -0.05 without
        // the clamp. Two points give just (0, 0) and (1, 1).
        c.insert_sorted(x, std::clamp(x + (i % 2 ? 0.08f : -0.05f), 0.0f, 1.0f));
    }
    return c;
}

void BM_RecipeToJson(benchmark::State& state) {
    const EditRecipe r = busy_recipe();
    for (auto _ : state) benchmark::DoNotOptimize(r.to_json());
}
BENCHMARK(BM_RecipeToJson);

void BM_RecipeAppendJsonReusedBuffer(benchmark::State& state) {
    const EditRecipe r = busy_recipe();
    std::string out;
    out.reserve(4096);
    for (auto _ : state) {
        // append_json adds to the end, so the text must be emptied each time; clearing keeps the
        // capacity, which spares the allocation that BM_RecipeToJson can pay on every call.
        out.clear();
        r.append_json(out);
        benchmark::DoNotOptimize(out.data());
    }
    // Each pass writes the same text, so the final size stands for all of them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_RecipeAppendJsonReusedBuffer);

void BM_RecipeRecordFromJson(benchmark::State& state) {
    const std::string text = EditRecipeRecord{busy_recipe(), "1a2b3c4d:1700000000"}.to_json();
    for (auto _ : state) benchmark::DoNotOptimize(EditRecipeRecord::from_json(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RecipeRecordFromJson);

// A record padded with distinct unknown keys (about 1 MB for 100,000): the
// reader skips them all and must still find a repeated one.
void BM_RecipeRecordFromJsonUnknownKeys(benchmark::State& state) {
    const std::string record = EditRecipeRecord{busy_recipe(), "1a2b3c4d:1700000000"}.to_json();
    std::string text = "{";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "\"unknown_" + std::to_string(i) + "\":0,";
    // Drops the record's own opening brace, as the padded text already has one. For two keys the
    // result is {"unknown_0":0,"unknown_1":0, followed by the record's members.
    text += record.substr(1);
    for (auto _ : state) {
        auto read = EditRecipeRecord::from_json(text);
        if (!read) state.SkipWithError(read.error().to_string().c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Each step has ten times the keys, so time growing much more than tenfold points to worse than
// linear reading.
BENCHMARK(BM_RecipeRecordFromJsonUnknownKeys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RecipeNormalizedAndCompare(benchmark::State& state) {
    // Already normalized, so the loop times normalizing a recipe that has been through it once.
    const EditRecipe r = busy_recipe();
    for (auto _ : state) {
        const EditRecipe n = r.normalized();
        benchmark::DoNotOptimize(n == r);
        benchmark::DoNotOptimize(n.is_identity());
    }
}
BENCHMARK(BM_RecipeNormalizedAndCompare);

// One 256-entry table, the way the pixel pipeline uses a curve per frame.
void BM_CurveEvaluateTable(benchmark::State& state) {
    const ToneCurve c = curve_with(static_cast<int>(state.range(0)));
    float table[256];
    for (auto _ : state) {
        // Dividing by 255 puts the first and last entries exactly on x = 0 and x = 1.
        for (int i = 0; i < 256; ++i) table[i] = c.evaluate(static_cast<float>(i) / 255.0f);
        benchmark::DoNotOptimize(table);
    }
    // One item is one evaluation, so the rates for 2, 3 and 16 points compare directly.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_CurveEvaluateTable)->Arg(2)->Arg(3)->Arg(16);

}  // namespace
