// Catalogue queries at the sizes a large library reaches.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"

namespace {

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;

// Members are destroyed in reverse order, so the store is let go before the folder that holds its
// database file; keep dir declared first.
struct Catalogue {
    kavelon_base::TempDir dir;
    std::shared_ptr<ks::SqliteLocalStore> store;

    Catalogue() {
        auto opened = ks::SqliteLocalStore::open_once(dir / "cache.db");
        if (opened) store = *opened;
    }
};

// The ids depend only on the arguments: prefix "a" with n = 2 gives local:a/IMG_000000.jpg and
// local:a/IMG_000001.jpg. Calls with different prefixes give sets without a common id, which the
// benchmarks below use to get fresh or separate photos.
std::vector<kd::PhotoId> photo_ids(std::size_t n, std::string_view prefix) {
    std::vector<kd::PhotoId> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(fmt::format("local:{}/IMG_{:06}.jpg", prefix, i));
    return out;
}

std::vector<kd::TagId> make_tags(const ks::SqliteLocalStore& store, std::size_t n) {
    std::vector<kd::TagId> ids;
    for (std::size_t i = 0; i < n; ++i) {
        // Id counters start at 1 while names start at 0, so the first tag has counter 1 and the
        // name "Tag 0".
        kd::Tag tag{kd::TagId::from_counter(i + 1),
                    *kd::TagName::parse(fmt::format("Tag {}", i)),
                    {1, 2, 3},
                    static_cast<std::uint32_t>(i),
                    true};
        (void)store.upsert_tag_inner(tag);
        ids.push_back(tag.id);
    }
    return ids;
}

// 20 tags, 5,000 photos with each tag: 100,000 assignments.
void BM_TagSnapshot100k(benchmark::State& state) {
    Catalogue c;
    const auto tags = make_tags(*c.store, 20);
    (void)c.store->assign_tags_inner(photo_ids(5000, "a"), tags);
    for (auto _ : state) {
        auto snap = c.store->tag_snapshot_inner();
        // 20 tags times 5,000 photos must give 100,000 assignments. The results of the filling
        // calls are dropped, so this check is also what reveals an incomplete fill.
        if (!snap || snap->assignments.size() != 100'000) state.SkipWithError("snapshot");
        benchmark::DoNotOptimize(snap);
    }
}
BENCHMARK(BM_TagSnapshot100k)->Unit(benchmark::kMillisecond);

// 10,000 new pairs in one call (1,000 photos × 10 tags).
void BM_Assign10kPairs(benchmark::State& state) {
    Catalogue c;
    const auto tags = make_tags(*c.store, 10);
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round has its own prefix (r0, r1, ...), so its pairs are not in the catalogue yet;
        // repeated ids would measure assignments that already exist. Building the strings is not
        // timed. The table grows by 10,000 pairs per iteration, so later rounds insert into a
        // fuller one.
        const auto photos = photo_ids(1000, fmt::format("r{}", round++));
        state.ResumeTiming();
        if (!c.store->assign_tags_inner(photos, tags)) state.SkipWithError("assign");
    }
}
BENCHMARK(BM_Assign10kPairs)->Unit(benchmark::kMillisecond);

// 10,000 photos each with a tag, a recipe and a fingerprint, moved back
// and forth between two id sets.
void BM_Rekey10k(benchmark::State& state) {
    Catalogue c;
    const auto tags = make_tags(*c.store, 1);
    const auto a = photo_ids(10'000, "a");
    // These ids get no rows during the set-up; they are only the targets of the first move.
    const auto b = photo_ids(10'000, "b");
    (void)c.store->assign_tags_inner(a, tags);
    std::vector<ks::SqliteLocalStore::FingerprintEntry> fps;
    for (const auto& id : a) {
        (void)c.store->save_edit_recipe_inner(id, kd::EditRecipeRecord{});
        fps.push_back({id, kd::MediaFingerprint{123456, 1700000000, "IMG.jpg"}});
    }
    (void)c.store->remember_fingerprints(fps);
    std::vector<ks::SqliteLocalStore::RekeyPair> forth;
    std::vector<ks::SqliteLocalStore::RekeyPair> back;
    for (std::size_t i = 0; i < a.size(); ++i) {
        forth.emplace_back(a[i], b[i]);
        back.emplace_back(b[i], a[i]);
    }
    // Tells which set holds the rows now. The first iteration moves a to b, the second b to a, so
    // each call finds its 10,000 photos under the old ids. Using forth every time would leave the
    // second call with nothing to move.
    bool there = false;
    for (auto _ : state) {
        if (!c.store->rekey_photos(there ? back : forth)) state.SkipWithError("rekey");
        there = !there;
    }
}
BENCHMARK(BM_Rekey10k)->Unit(benchmark::kMillisecond);

void BM_LoadAllRecipes50k(benchmark::State& state) {
    Catalogue c;
    kd::EditRecipeRecord record;
    record.recipe.brightness = 0.2f;
    record.recipe.contrast = -0.1f;
    record.source_version = "1700000000:123456";
    {
        // Rows written the way save_edit_recipe_inner writes them, in one go.
        auto locked = c.store->connection();
        const std::string json = record.to_json();
        // One transaction around all the rows: without it SQLite would commit each of the 50,000
        // inserts separately, and the fill would take far longer.
        std::string sql = "BEGIN;";
        for (std::size_t i = 0; i < 50'000; ++i) {
            sql +=
                fmt::format("INSERT INTO photo_edits VALUES ('local:x/{:06}.jpg', '{}', 'v', '');", i, json);
        }
        sql += "COMMIT;";
        // The connection is tested before it is used. It is held only to the end of this block, so
        // it is given back before the loop asks the store for the recipes.
        if (!locked || !ks::sqlite::execute_batch(locked->get(), sql)) state.SkipWithError("fill");
    }
    for (auto _ : state) {
        auto all = c.store->all_edit_recipes_inner();
        // A wrong row count means the fill or the read went wrong, and the timing would then
        // describe a smaller load.
        if (!all || all->size() != 50'000) state.SkipWithError("load_all");
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(BM_LoadAllRecipes50k)->Unit(benchmark::kMillisecond);

}  // namespace
