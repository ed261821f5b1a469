// Preview store under a realistic index: 100,000 entries with files on disk.

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/preview_cache.hpp"

namespace {

namespace fs = std::filesystem;
namespace ks = kavelon_storage;

// At 4,096 bytes each, one full set of entries is 409,600,000 bytes of file content.
constexpr std::size_t kEntries = 100'000;
constexpr std::size_t kPreviewBytes = 4096;

// Keys look like content hashes: spread over all 64 bits.
std::uint64_t key_of(std::uint64_t i) {
    // Adding a constant, xoring with a right shift and multiplying by an odd constant can each be
    // undone modulo 2^64, so different values of i give different keys. The cleanup bench relies
    // on this: key_of(kEntries + i) is never the key of a filled entry.
    std::uint64_t z = i + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes `count` entries' files and rows directly (one transaction), far
// faster than `store` and the same layout; last use is i ms.
void fill(const fs::path& index, const fs::path& files, std::size_t count) {
    const std::string bytes(kPreviewBytes, 'p');
    sqlite3* db = nullptr;
    sqlite3_open(index.c_str(), &db);
    // Both callers keep a PreviewCache open on the same database, so a lock held there is waited
    // for, up to 5 seconds, instead of failing the statement at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Parameter 4 is bound once and used for both time columns, so entry 7 is created and last
    // used at 7. A row that conflicts with a stored one replaces it, which lets the eviction bench
    // fill the same index again.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO previews (content_hash, relative_path, width, height, perceptual_hash, "
                       "bytes, created_at, last_used_at) VALUES (?1, ?2, 320, 240, 0, ?3, ?4, ?4)",
                       -1, &insert, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t key = key_of(i);
        const std::string relative = ks::shard_relative(key, 0);
        const fs::path path = files / relative;
        fs::create_directories(path.parent_path());
        write_file(path, bytes);
        // SQLite integers are signed 64-bit, so a key with its top bit set is stored as a negative
        // number with the same bits.
        sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(key));
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text; the length of -1 means it
        // reads up to the terminating zero.
        sqlite3_bind_text(insert, 2, relative.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, kPreviewBytes);
        sqlite3_bind_int64(insert, 4, static_cast<std::int64_t>(i));
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it in the next
        // round.
        sqlite3_reset(insert);
    }
    // The statement has to go before the connection: sqlite3_close refuses to close while a
    // prepared statement is left.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Member order matters: index and files are built from dir, and cache, declared last, is destroyed
// first, before the folder under it goes.
struct Store {
    kavelon_base::TempDir dir{"kavelon-bench-"};
    fs::path index = dir / "previews.db";
    fs::path files = dir / "previews";
    std::unique_ptr<ks::PreviewCache> cache;

    Store() {
        // Opening comes before fill, because fill only inserts rows and creates no table.
        cache = std::make_unique<ks::PreviewCache>(ks::PreviewCache::open(index, files).value());
        fill(index, files, kEntries);
    }
};

Store& shared_store() {
    // Built once, on the first call. When several bench threads arrive together, one builds it and
    // the others wait, and this happens before their timed loops start.
    static Store store;
    return store;
}

void BM_PreviewLoad(benchmark::State& state) {
    Store& s = shared_store();
    // Each thread gets its own fixed seed, so threads ask for different key sequences and a
    // repeated run asks for the same ones.
    std::mt19937_64 rng(state.thread_index() + 1);
    std::size_t misses = 0;
    for (auto _ : state) {
        auto loaded = s.cache->load(key_of(rng() % kEntries), 0);
        // A load can fail with an error or succeed with no entry; both count as a miss, since
        // every key asked for was filled.
        if (!loaded || !loaded->has_value()) ++misses;
        benchmark::DoNotOptimize(loaded);
    }
    if (misses != 0) state.SkipWithError("load missed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewLoad)->Threads(1)->Threads(4)->Threads(7)->UseRealTime();

// Replaces existing entries: file write, rename and upsert.
void BM_PreviewStore(benchmark::State& state) {
    Store& s = shared_store();
    std::mt19937_64 rng(state.thread_index() + 100);
    const ks::StoredPreview preview{std::vector<std::uint8_t>(kPreviewBytes, 0x5a), 320, 240, 0xfeed};
    for (auto _ : state) {
        if (!s.cache->store(key_of(rng() % kEntries), 0, preview)) state.SkipWithError("store failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewStore)->Threads(1)->Threads(4)->Threads(7)->UseRealTime();

// 100,000 entries over budget by half: 50,000 files and rows go.
void BM_PreviewEvictToBudget(benchmark::State& state) {
    kavelon_base::TempDir dir{"kavelon-bench-"};
    // Has a store of its own, because eviction would take entries away that the benches on the
    // shared store expect to find.
    auto cache = ks::PreviewCache::open(dir / "previews.db", dir / "previews").value();
    std::uint64_t evicted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The run before removed entries, so the full set is written again while the clock is
        // paused.
        fill(dir / "previews.db", dir / "previews", kEntries);
        state.ResumeTiming();
        // The budget is 50,000 × 4,096 = 204,800,000 bytes, half of what fill wrote. An error
        // counts as 0 evicted, and the counter shows the last iteration only.
        evicted = cache.evict_to_budget(kEntries / 2 * kPreviewBytes).value_or(0);
    }
    state.counters["evicted"] = static_cast<double>(evicted);
}
BENCHMARK(BM_PreviewEvictToBudget)->Iterations(2)->Unit(benchmark::kMillisecond);

// The common case at start: the total is within the budget.
void BM_PreviewEvictToBudgetWithinBudget(benchmark::State& state) {
    Store& s = shared_store();
    // The largest 64-bit value, which no total can exceed, so nothing is evicted and the shared
    // store stays whole.
    for (auto _ : state) benchmark::DoNotOptimize(s.cache->evict_to_budget(~0ULL));
}
BENCHMARK(BM_PreviewEvictToBudgetWithinBudget)->Unit(benchmark::kMicrosecond);

// 100,000 indexed files plus 1,000 orphans and 100 temporary files.
void BM_PreviewCleanup(benchmark::State& state) {
    Store& s = shared_store();
    std::uint64_t deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made anew for each iteration, since the cleanup before has deleted files.
        for (std::uint64_t i = 0; i < 1100; ++i) {
            const fs::path path = s.files / ks::shard_relative(key_of(kEntries + i), 1);
            fs::create_directories(path.parent_path());
            // For i below 1,000 the file sits at its shard path with no row in the index. From
            // 1,000 to 1,099 it gets a name such as ".x.1000.part" in that same folder.
            write_file(i < 1000 ? path : path.parent_path() / (".x." + std::to_string(i) + ".part"), "o");
        }
        state.ResumeTiming();
        deleted = s.cache->cleanup().value_or(0);
    }
    state.counters["deleted"] = static_cast<double>(deleted);
}
BENCHMARK(BM_PreviewCleanup)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
