// Gallery model over 50,000 photos and the perceptual hash of a thumbnail.
// Each gallery operation should fit one 16 ms frame on the UI thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kavelon_domain/golden.hpp"
#include "kavelon_domain/similar.hpp"
#include "kavelon_domain/sort.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_image/phash.hpp"

namespace {

using namespace kavelon_domain;
using kavelon_gallery::Gallery;
using kavelon_gallery::GalleryItem;

// Times building, sorting, day grouping, similarity and golden selection on a synthetic gallery,
// and the hash of one synthetic thumbnail. listing() makes the raw entries, and gallery_of_50k()
// builds a gallery from them and then fills in positions, dimensions and hashes. Both start a
// generator from the same fixed seed, so every case and every run sees the same data. Cases with a
// range cast the number to an enum, which ties the registered ranges to the enumerators' values.
constexpr std::size_t kItems = 50'000;

// A 64-bit linear congruential generator that relies on unsigned wrap-around. The shift drops the
// 17 low bits, which repeat soonest, so results stay below 2^47.
struct Rng {
    std::uint64_t state = 0x853C49E6748FEA9BULL;
    std::uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 17;
    }
};

// Shuffled names of mixed case with shared prefixes, capture times that
// collide now and then, some photos without a position or a size, and
// hashes that drift so that series form.
std::vector<RemoteEntry> listing() {
    Rng rng;
    std::vector<RemoteEntry> out;
    out.reserve(kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        RemoteEntry e;
        // 50,000 draws from 100,000 numbers repeat some of them, so equal names occur. n = 15
        // gives img_15.JPG, as it divides by both 3 and 5, while n = 7 gives IMG_7.jpg.
        const std::uint64_t n = rng.next() % 100'000;
        e.name = (n % 3 ? "IMG_" : "img_") + std::to_string(n) + (n % 5 ? ".jpg" : ".JPG");
        e.path = RemotePath::parse("/Фото/2024/" + e.name).value();
        e.size = 2'000'000 + rng.next() % 8'000'000;
        // Spread over 30,000,000 seconds, about 347 days, so the day groups are many and small.
        e.created = Timestamp(1'700'000'000 + static_cast<std::int64_t>(rng.next() % 30'000'000));
        e.modified = e.created;
        out.push_back(std::move(e));
    }
    return out;
}

Gallery gallery_of_50k() {
    // Built and ordered before the hashes are given out, so the drift below runs along the
    // gallery's own order.
    Gallery g = kavelon_gallery::build_remote_gallery(listing(), YandexDiskSource{}, SortSpec{});
    Rng rng;
    // Carried from item to item. About one in seven starts a new scene, with the number multiplied
    // so that it fills all 64 bits; the others flip a single bit of the hash before, so neighbours
    // within a run differ by exactly one.
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < g.items.size(); ++i) {
        GalleryItem& item = g.items[i];
        // Nine in ten get a position. Latitudes run from -90 to 89.999 and longitudes from -180 to
        // 179.999; a draw of 135,000 gives latitude 45.
        if (rng.next() % 10) {
            item.gps = GpsCoordinates{static_cast<double>(rng.next() % 180'000) / 1000.0 - 90.0,
                                      static_cast<double>(rng.next() % 360'000) / 1000.0 - 180.0};
        }
        // Seven in eight get dimensions, flat or upright by a coin toss. The short side is two
        // thirds in whole numbers, so 2000 goes with 1333.
        if (rng.next() % 8) {
            const std::uint32_t w = 2000 + static_cast<std::uint32_t>(rng.next() % 4000);
            item.dimensions = rng.next() % 2 ? Dimensions{w, w * 2 / 3} : Dimensions{w * 2 / 3, w};
        }
        // Runs of near-identical frames broken by new scenes.
        hash = rng.next() % 7 == 0 ? rng.next() * 0x9E3779B97F4A7C15ULL
                                   : hash ^ (std::uint64_t{1} << (rng.next() % 64));
        item.hash = PerceptualHash{hash};
    }
    return g;
}

void BM_BuildRemoteGallery(benchmark::State& state) {
    const std::vector<RemoteEntry> entries = listing();
    for (auto _ : state) {
        Gallery g = kavelon_gallery::build_remote_gallery(entries, YandexDiskSource{}, SortSpec{});
        benchmark::DoNotOptimize(g.items.data());
        state.PauseTiming();
        // Emptied while the clock is stopped, so that freeing 50,000 items doesn't count as
        // building.
        g = Gallery{};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_BuildRemoteGallery)->Unit(benchmark::kMillisecond);

// The model's own work for a scanned folder: the metadata provider answers
// from memory, so no file is read.
void BM_BuildLocalGallery(benchmark::State& state) {
    const std::vector<RemoteEntry> entries = listing();
    std::vector<kavelon_local::LocalPhoto> scan;
    scan.reserve(kItems);
    for (const RemoteEntry& e : entries) {
        scan.push_back({"/home/user/Фото/2024" / std::filesystem::path(e.name), e.name,
                        TakenAt{*e.modified, DateSource::FileModified}, e.size, e.modified->seconds,
                        std::nullopt});
    }
    const kavelon_gallery::MetadataProvider metadata = [](const kavelon_local::LocalPhoto& p) {
        kavelon_gallery::ExifMetadata m;
        // One hour before the file's own time, so the date from the metadata differs from the one
        // the scan supplied.
        m.taken_at = TakenAt{Timestamp(p.modified - 3600), DateSource::DateTimeOriginal};
        m.dimensions = Dimensions{6000, 4000};
        return m;
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<kavelon_local::LocalPhoto> taken = scan;  // the call takes the scan over
        state.ResumeTiming();
        // The callback never asks to stop, so the build runs to its end and the result can be
        // dereferenced below.
        auto g = kavelon_gallery::build_local_gallery_until(
            "/home/user/Фото/2024", std::move(taken), SortSpec{}, [] { return false; }, metadata);
        benchmark::DoNotOptimize(g->items.data());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_BuildLocalGallery)->Unit(benchmark::kMillisecond);

// Each iteration flips the direction, so every rebuild reorders all items.
void BM_Resort(benchmark::State& state) {
    Gallery g = gallery_of_50k();
    const auto key = static_cast<SortKey>(state.range(0));
    // Sorted ascending by the same key before timing, so that the first timed pass, which is
    // descending, already meets the reversed order.
    g.sort = {key, SortDirection::Ascending};
    g.rebuild();
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        g.sort = {key, descending ? SortDirection::Descending : SortDirection::Ascending};
        g.rebuild();
        benchmark::DoNotOptimize(g.day_groups.data());
    }
    state.SetLabel(std::string(sort_key_token(key)));
}
BENCHMARK(BM_Resort)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_SortEntriesOnly(benchmark::State& state) {
    Gallery g = gallery_of_50k();
    const auto key = static_cast<SortKey>(state.range(0));
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        // Each pass sorts what the last one left, so from the second on the input is in the
        // opposite direction. The first starts from the order the gallery was built with.
        sort::sort_entries(g.items,
                           SortSpec{key, descending ? SortDirection::Descending : SortDirection::Ascending});
        benchmark::DoNotOptimize(g.items.data());
    }
    state.SetLabel(std::string(sort_key_token(key)));
}
BENCHMARK(BM_SortEntriesOnly)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_GroupByDay(benchmark::State& state) {
    const Gallery g = gallery_of_50k();
    for (auto _ : state) {
        auto groups = sort::group_by_day(g.items);
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(BM_GroupByDay)->Unit(benchmark::kMillisecond);

void BM_RecomputeSimilarity(benchmark::State& state) {
    Gallery g = gallery_of_50k();
    // One-bit steps within a run fall well under 10, while two unrelated 64-bit hashes differ in
    // about 32 bits, so series mostly break at new scenes.
    g.similarity_threshold = 10;
    for (auto _ : state) {
        g.recompute_similarity();
        benchmark::DoNotOptimize(g.similar.data());
    }
    state.counters["series"] = static_cast<double>(g.similar.size());
}
BENCHMARK(BM_RecomputeSimilarity)->Unit(benchmark::kMillisecond);

void BM_GoldenSelections(benchmark::State& state) {
    Gallery g = gallery_of_50k();
    g.golden_mode = static_cast<GoldenMode>(state.range(0));
    // Kept outside the loop so that the last pass's count can be reported.
    std::size_t count = 0;
    for (auto _ : state) {
        auto selections = g.golden_selections();
        count = selections.size();
        benchmark::DoNotOptimize(selections.data());
    }
    state.counters["selections"] = static_cast<double>(count);
}
BENCHMARK(BM_GoldenSelections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PerceptualHashThumbnail(benchmark::State& state) {
    constexpr std::uint32_t w = 320, h = 213;
    // 320 by 213 pixels of four bytes make 272,640 bytes, filled with noise from the fixed seed so
    // that both algorithms hash the same picture.
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    Rng rng;
    for (auto& b : rgba) b = static_cast<std::uint8_t>(rng.next());
    const auto algorithm = static_cast<HashAlgorithm>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavelon_image::phash::difference_hash_rgba_with(rgba, w, h, algorithm));
    }
    state.SetLabel(algorithm == HashAlgorithm::AreaAverage ? "area_average" : "point_sample");
}
BENCHMARK(BM_PerceptualHashThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
