/*
 * Measures the parts of a delivery separately: streaming a stored ZIP, writing the same kind of
 * archive straight into a sink, CRC-32, SHA-256 over a file, and planning member names. The two
 * archive runs share one in-memory reader that serves the same random buffer for every member, so
 * no disk reads enter their times. Comparing their byte rates shows what passing blocks through
 * the stream costs over the writer alone. Byte totals are gathered across all iterations and
 * reported once after the loop, as the benchmark library expects.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/crc32.hpp"
#include "kavelon_delivery/hash.hpp"
#include "kavelon_delivery/zip_stream.hpp"

namespace {

using namespace kavelon_delivery;

// The fixed seed gives the same bytes on each run. Only whole 8-byte words are filled: for a size
// of 20, words go to offsets 0 and 8 and the last 4 bytes stay zero. The callers here pass whole
// mebibytes, so they have no such tail.
std::vector<std::uint8_t> random_bytes(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::mt19937_64 rng(1);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

// Every object is the same bytes in memory.
class SharedBufferReader final : public EntryReader {
public:
    explicit SharedBufferReader(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
    std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_range(const DeliveryId&, std::uint64_t,
                                                                         std::uint64_t) override {
        // Ranged reads are refused outright; the archive runs get their data through open_blocking
        // alone.
        return std::unexpected(DeliveryError::unknown_object());
    }
    std::expected<std::unique_ptr<BlockingSource>, DeliveryError> open_blocking(const DeliveryId&) override {
        // A new Source starts at position 0 and shares ownership of the buffer, so members can be
        // read independently without copying the 4 MiB.
        return std::make_unique<Source>(bytes_);
    }

private:
    struct Source final : BlockingSource {
        explicit Source(std::shared_ptr<const std::vector<std::uint8_t>> b) : bytes(std::move(b)) {}
        std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
            // pos never passes the buffer's size, so the subtraction cannot wrap. With 100 bytes
            // left and room for 64, the reads return 64, then 36, then 0, which marks the end.
            const std::size_t n = std::min(out.size(), bytes->size() - pos);
            std::memcpy(out.data(), bytes->data() + pos, n);
            pos += n;
            return n;
        }
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::size_t pos = 0;
    };
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// 1,000 members of 4 MiB streamed to a consumer that drops every block.
void BM_StreamZipMembers(benchmark::State& state) {
    // The same number sets the buffer's length and the size declared for each member; the two have
    // to agree. With 1,000 members one iteration carries 4,000 MiB of file data.
    const std::size_t member = 4u << 20;
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    auto reader = std::make_shared<SharedBufferReader>(
        std::make_shared<const std::vector<std::uint8_t>>(random_bytes(member)));
    std::vector<ZipMember> members;
    for (std::size_t i = 0; i < count; ++i) {
        members.push_back({DeliveryId("m" + std::to_string(i)), "IMG_" + std::to_string(i) + ".JPG", member});
    }
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto stream = stream_zip_members(members, reader, ZipMethod::Stored);
        while (auto item = stream->next()) {
            if (!*item) state.SkipWithError(item->error().message.c_str());
            // Counts what the stream hands out, so the ZIP's own records are included along with
            // the file data.
            bytes += (*item)->size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_StreamZipMembers)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Crc32(benchmark::State& state) {
    const auto data = random_bytes(64u << 20);
    std::uint32_t crc = 0;
    for (auto _ : state) {
        // The result seeds the next pass, so each call depends on the one before and cannot be
        // dropped or reordered.
        crc = kavelon_delivery::crc32(crc, data);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

// A 1 GiB file read back from the page cache. KAVELON_BENCH_SHA_FILE names
// a file to hash in place of the one written here.
void BM_Sha256Reader(benchmark::State& state) {
    kavelon_base::TempDir dir("kavelon-bench-");
    std::filesystem::path path;
    if (const char* given = std::getenv("KAVELON_BENCH_SHA_FILE")) {
        path = given;
    } else {
        path = dir / "gib.bin";
        const auto chunk = random_bytes(16u << 20);
        std::ofstream out(path, std::ios::binary);
        // 64 writes of the same 16 MiB chunk make 1 GiB. The stream closes at the end of this
        // block, which flushes it before the size is taken below.
        for (int i = 0; i < 64; ++i) out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        // Reopened for each pass, since the hash takes over the file and has to start from its
        // first byte.
        auto file = kavelon_base::ReadFile::open(path);
        if (!file) {
            state.SkipWithError("cannot open");
            break;
        }
        auto digest = sha256_reader(std::move(*file));
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha256Reader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanNames5000Same(benchmark::State& state) {
    std::vector<ZipMember> members;
    // All 5,000 members ask for one file name and differ only in id, so name clashes dominate the
    // work.
    for (int i = 0; i < 5000; ++i) members.push_back({DeliveryId("m" + std::to_string(i)), "IMG_0001.JPG", 1});
    for (auto _ : state) {
        auto names = plan_names(members);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_PlanNames5000Same)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The writer alone, without the channel: what the stream could reach.
struct NullSink final : kavelon_delivery::ByteSink {
    // Keeps growing over all iterations, because the sink is created once before the loop; that
    // makes it the total the byte rate needs.
    std::uint64_t n = 0;
    std::expected<void, kavelon_delivery::IoError> write(std::span<const std::uint8_t> b) override {
        n += b.size();
        return {};
    }
};
void BM_WriteArchiveNullSink(benchmark::State& state) {
    using namespace kavelon_delivery;
    const std::size_t member = 4u << 20;
    SharedBufferReader reader(std::make_shared<const std::vector<std::uint8_t>>(random_bytes(member)));
    std::vector<ZipMember> members;
    // 200 members of 4 MiB, or 800 MiB of file data per iteration.
    for (int i = 0; i < 200; ++i) members.push_back({DeliveryId("m" + std::to_string(i)), "IMG_" + std::to_string(i) + ".JPG", member});
    NullSink sink;
    for (auto _ : state) {
        auto r = write_archive(sink, members, reader, ZipMethod::Stored);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.n));
}
BENCHMARK(BM_WriteArchiveNullSink)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
