// Tags and reject marks at the sizes a large library reaches.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "memory_tags.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "kavelon_tags/reject_marks.hpp"
#include "kavelon_tags/tag_operations.hpp"
#include "kavelon_tags/tag_tree.hpp"
#include "kavelon_tags/tag_window_state.hpp"

namespace {

namespace kd = kavelon_domain;
namespace kt = kavelon_tags;

std::vector<kd::PhotoId> photo_ids(std::size_t n) {
    std::vector<kd::PhotoId> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(fmt::format("local:Photos/2026/IMG_{:06}.jpg", i));
    return out;
}

kd::Tag make_tag(std::size_t i) {
    return kd::Tag{kd::TagId::from_counter(i + 1),
                   *kd::TagName::parse(fmt::format("Group {}/Tag {}", i % 20, i)),
                   {1, 2, 3},
                   static_cast<std::uint32_t>(i),
                   true};
}

// `photos` photos with 5 of the 500 tags each, spread over all of them.
kt::StoredTags stored_tags(std::size_t photos) {
    kt::StoredTags out;
    for (std::size_t i = 0; i < 500; ++i) out.tags.push_back(make_tag(i));
    for (const auto& photo : photo_ids(photos)) {
        const std::size_t first = out.assignments.size() % 500;
        for (std::size_t k = 0; k < 5; ++k)
            out.assignments.emplace_back(photo, out.tags[(first + k * 97) % 500].id);
    }
    return out;
}

class Host final : public kt::TagHost {
public:
    void set_status(i18n::Message) override {}
    void remember_photo_keys(std::span<const kd::PhotoId>) override {}
    void forget_unused_photo_keys(std::span<const kd::PhotoId>) override {}
    void tag_deleted(const kd::TagId&) override {}
};

using MemoryBackend = bench::MemoryTagBackend;

// Every visible frame asks for its tags in every frame drawn: 10,000
// photos with 5 tags each out of 500. The argument is how many photos are
// asked in turn: 60 neighbours, as on one screen of the grid, or all of
// them in scattered order, so that nothing stays in the caches.
void BM_TagsForOneFrame(benchmark::State& state) {
    Host host;
    kt::TagOperations ops(host);
    ops.attach_backend(std::make_shared<MemoryBackend>(stored_tags(10'000)));
    const auto photos = photo_ids(10'000);
    const auto asked = static_cast<std::size_t>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        auto tags = ops.catalog().tags_for(photos[i]);
        benchmark::DoNotOptimize(tags);
        i = (i + 7919) % asked;
    }
}
BENCHMARK(BM_TagsForOneFrame)->Arg(60)->Arg(10'000);

// The catalogue filled at start from 100,000 stored assignments (20,000
// photos × 5 tags, 500 tags); the store's own read is BM_TagSnapshot100k.
void BM_LoadTags100k(benchmark::State& state) {
    auto backend = std::make_shared<MemoryBackend>(stored_tags(20'000));
    const kd::PhotoId last = photo_ids(20'000).back();
    for (auto _ : state) {
        Host host;
        kt::TagOperations ops(host);
        ops.attach_backend(backend);
        if (ops.catalog().tags_for(last).size() != 5) state.SkipWithError("load");
        benchmark::DoNotOptimize(ops);
    }
}
BENCHMARK(BM_LoadTags100k)->Unit(benchmark::kMillisecond);

class Status final : public kt::StatusLine {
public:
    void set_status(i18n::Message) override {}
};

// Every change of the marks writes the whole queue to the catalogue.
void BM_PersistDeletion10k(benchmark::State& state) {
    kavelon_base::TempDir dir;
    auto opened = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
    if (!opened) {
        state.SkipWithError("open");
        return;
    }
    std::shared_ptr<kavelon_storage::SqliteLocalStore> store = *opened;
    auto marks_store = std::make_shared<kt::SettingMarkStore>(
        [store](std::string_view key) -> std::expected<std::optional<std::string>, std::string> {
            auto got = store->get_setting(key);
            if (!got) return std::unexpected(got.error().display());
            return *got;
        },
        [store](std::string_view key, std::string_view value) -> std::expected<void, std::string> {
            auto done = store->set_setting(key, value);
            if (!done) return std::unexpected(done.error().display());
            return {};
        });
    Status status;
    kt::RejectMarks marks(status, marks_store);
    const auto ids = photo_ids(10'000);
    for (const auto& id : ids) marks.panel().queue.mark(id);
    for (auto _ : state) {
        if (!marks.persist_deletion()) state.SkipWithError("persist");
    }
}
BENCHMARK(BM_PersistDeletion10k)->Unit(benchmark::kMillisecond);

// The rows the "Tags" window makes in every frame it is drawn: 500 tags in
// 20 folders, from the catalogue's name order through the name filter to the
// tree (argument 1) or the flat list (0).
void BM_TagWindowRows(benchmark::State& state) {
    Host host;
    kt::TagOperations ops(host);
    ops.attach_backend(std::make_shared<MemoryBackend>(stored_tags(0)));
    const bool tree = state.range(0) != 0;
    for (auto _ : state) {
        const auto tags = kt::filter_tags(ops.catalog().tags(), "");
        auto rows = tree ? kt::TagTree::build(tags).rows({}) : kt::flat_rows(tags);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_TagWindowRows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
