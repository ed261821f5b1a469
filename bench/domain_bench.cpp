// Gallery search and photo-key parsing over a folder-sized list of names.
// Filtering runs every frame, so 50,000 names must stay well under 16 ms.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "kavelon_domain/photo_key.hpp"
#include "kavelon_domain/photo_query.hpp"

namespace {

// Times text matching and photo-key building and parsing over one shared list of generated names.
// The list is made once, on first use, and the matching cases run through run_query with only the
// text changed. Each timed pass walks the whole list and hands its total to DoNotOptimize, so the
// compiler can't drop the work.
constexpr int kNames = 50'000;

// Camera names, holiday folders in Cyrillic and a few Greek capitals.
std::vector<std::string> make_names() {
    std::vector<std::string> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        // Each of the four name forms gets a quarter of the list, 12,500 names. i = 0 gives
        // IMG_00000.JPG and i = 1 gives DSC00001.jpeg, so letter case and extension vary too.
        switch (i % 4) {
            case 0:
                names.push_back(fmt::format("IMG_{:05}.JPG", i));
                break;
            case 1:
                names.push_back(fmt::format("DSC{:05}.jpeg", i));
                break;
            case 2:
                names.push_back(fmt::format("Отпуск на море {}.jpg", i));
                break;
            default:
                names.push_back(fmt::format("ΘΑΛΑΣΣΑ_{}.png", i));
                break;
        }
    }
    return names;
}

const std::vector<std::string>& names() {
    // A function-local static is built by the first caller only. Callers fetch it before their
    // timed loop, which keeps the building out of the figures.
    static const std::vector<std::string> n = make_names();
    return n;
}

void run_query(benchmark::State& state, const char* text) {
    const auto query = kavelon_domain::PhotoQuery::build(std::nullopt, std::nullopt, text);
    const auto& list = names();
    for (auto _ : state) {
        int matched = 0;
        for (const std::string& name : list) matched += query.matches_name(name) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

void BM_PhotoQueryMatchAscii(benchmark::State& state) { run_query(state, "img .jpg"); }
// The query is in capitals while the generated names spell the word in small letters, so a hit
// depends on case folding beyond ASCII.
void BM_PhotoQueryMatchCyrillic(benchmark::State& state) { run_query(state, "МОРЕ"); }
// No generated name contains a z, so this is the case in which nothing matches.
void BM_PhotoQueryMatchNoHit(benchmark::State& state) { run_query(state, "zzz"); }

void BM_PhotoKeyParse(benchmark::State& state) {
    std::vector<std::string> keys;
    keys.reserve(kNames);
    for (const std::string& name : names()) {
        // Keys are turned into text ahead of the loop, so that only parsing is timed.
        keys.push_back(
            kavelon_domain::PhotoKey::local("/home/u/Фото/2024", "/home/u/Фото/2024/" + name).text());
    }
    for (auto _ : state) {
        int parsed = 0;
        for (const std::string& key : keys) parsed += kavelon_domain::PhotoKey::parse(key) ? 1 : 0;
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_PhotoKeyLocal(benchmark::State& state) {
    const auto& list = names();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& name : list) {
            // Joining the folder and the name happens inside the timed loop, so the figure
            // includes that string building as well as the key itself.
            bytes += kavelon_domain::PhotoKey::local("/home/u/Фото/2024", "/home/u/Фото/2024/" + name)
                         .text()
                         .size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

}  // namespace

BENCHMARK(BM_PhotoQueryMatchAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoQueryMatchCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoQueryMatchNoHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoKeyParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoKeyLocal)->Unit(benchmark::kMillisecond);
