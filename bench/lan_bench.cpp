// The LAN delivery server: one large file and the streamed ZIP to curl over
// loopback, its memory while streaming large deliveries, and the
// per-request pieces (WebDAV names, Range parsing, dispositions, session
// calls).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include "archive/archive_files.hpp"
#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/server/dav_index.hpp"
#include "kavelon_delivery/server/responses.hpp"
#include "kavelon_delivery/server/server.hpp"
#include "lan_support.hpp"

namespace {

using namespace kavelon_delivery;
namespace fs = std::filesystem;

// Peak resident set since the last reset, in bytes.
std::uint64_t peak_rss() {
    // The kernel gives the value in kB after padding, which stoull skips before it stops at the
    // unit: "VmHWM:   20480 kB" becomes 20480 * 1024 = 20971520. Without such a line the result is
    // 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}
// Writing 5 lowers the recorded peak to the current resident size. Without it, the peak of an
// earlier benchmark in this process would hide that of the next one.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Members for "/zip" read off the local disk.
struct FileDelivery {
    // Declared first, so it is destroyed after the other members. The reader is given paths into
    // this directory, so the delivery must outlive any server that uses it.
    kavelon_base::TempDir dir;
    std::shared_ptr<kavelon_desktop::archive::LocalFileReader> reader =
        std::make_shared<kavelon_desktop::archive::LocalFileReader>();
    std::shared_ptr<const Manifest> manifest;

    // `files` members over `distinct` files that hold `size` bytes each, so
    // the members come from the page cache without filling the machine's
    // memory; none of them has holes for the kernel to zero-fill.
    FileDelivery(std::size_t files, std::size_t distinct, std::uint64_t size) {
        std::vector<fs::path> paths;
        for (std::size_t i = 0; i < distinct; ++i) paths.push_back(write_noise(i, size));
        std::vector<ManifestEntry> entries;
        for (std::size_t i = 0; i < files; ++i) {
            auto e = testing::entry("id" + std::to_string(i), "IMG_" + std::to_string(i) + ".JPG", size);
            // Member 64 of a delivery over 64 files reads file 0 again, so distinct must not be
            // zero. The id is used here before the entry is moved away.
            reader->insert(e.id, paths[i % distinct]);
            entries.push_back(std::move(e));
        }
        manifest = std::make_shared<Manifest>(*Manifest::create(1, std::move(entries)));
    }

    // Files of that size made of holes alone.
    FileDelivery(std::size_t files, std::uint64_t size) {
        std::vector<ManifestEntry> entries;
        for (std::size_t i = 0; i < files; ++i) {
            const auto path = dir.path() / ("IMG_" + std::to_string(i) + ".JPG");
            { std::ofstream touch(path); }
            // Growing the empty file adds length without data blocks, so even gigabytes take
            // almost no disk space and read back as zeros.
            fs::resize_file(path, size);
            auto e = testing::entry("id" + std::to_string(i), path.filename().string(), size);
            reader->insert(e.id, path);
            entries.push_back(std::move(e));
        }
        manifest = std::make_shared<Manifest>(*Manifest::create(1, std::move(entries)));
    }

    // Fills the file with xorshift output, which is the same on every run for a given seed. The
    // size must be a multiple of 8, because the buffer holds size / 8 whole words while the write
    // takes size bytes.
    fs::path write_noise(std::size_t seed, std::uint64_t size) const {
        const fs::path path = dir.path() / ("noise_" + std::to_string(seed));
        std::vector<std::uint64_t> words(static_cast<std::size_t>(size / 8));
        // The + 1 keeps seed 0 from giving a zero state, which xorshift can never leave: every
        // word would then be zero.
        std::uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
        for (auto& w : words) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
        return path;
    }
};

// Idle threads in the blocking pool, as the host's other work leaves them:
// any of them may take the body's next job.
void widen_pool(Runtime& runtime, std::ptrdiff_t threads) {
    // Each job blocks until all have started, so no thread can take two of them and the pool has
    // to grow to the full count. A pool that could not run that many jobs at once would hang here.
    std::latch started(threads);
    for (std::ptrdiff_t i = 0; i < threads; ++i) runtime.spawn_blocking([&started] { started.arrive_and_wait(); });
    // The jobs hold a reference to the latch on this stack, so the function also waits for the job
    // count to reach zero before it returns.
    started.wait();
    while (runtime.blocking_jobs() > 0) std::this_thread::yield();
}

// "/zip" to curl: rate, time to the first byte, the server's peak RSS and
// how far the run raised it.
void zip_to_curl(benchmark::State& state, const FileDelivery& delivery) {
    // Server and benchmark share this process while curl runs as a child, so the resident set read
    // here includes the server but not the client.
    auto clock = std::make_shared<testing::FixedClock>();
    Runtime runtime;
    widen_pool(runtime, 32);
    auto session = TransferSession::start(*clock, delivery.manifest, delivery.reader, TransferLimits{});
    // Port 0 lets the system pick a free port, which the curl command then takes from local_addr.
    auto server = server::DeliveryServer::start(session, clock, std::nullopt,
                                                {boost::asio::ip::make_address("127.0.0.1"), 0}, runtime);
    const std::string token = *session.pair(session.pairing_token(), "bench", *clock);
    const std::string cmd = "curl -s -o /dev/null -w '%{time_starttransfer} %{size_download}' -H 'Authorization: Bearer " +
                            token + "' http://127.0.0.1:" + std::to_string(server->local_addr().port()) + "/zip";
    std::uint64_t content = 0;
    // The sum is a lower bound for the download: an archive that stores its members uncompressed
    // adds headers to them and cannot be shorter.
    for (const auto& e : delivery.manifest->entries()) content += e.size;
    double ttfb = 0;
    std::uint64_t bytes = 0;
    std::uint64_t peak = 0;
    std::uint64_t rise = 0;
    for (auto _ : state) {
        reset_peak_rss();
        const std::uint64_t before = peak_rss();
        const auto out = kavelon_base::run_tool(cmd);
        const std::uint64_t after = peak_rss();
        peak = std::max(peak, after);
        // Taking the smaller value first stops the unsigned subtraction from wrapping. With 40 MiB
        // before and 52 after the rise is 12; with 50 before and 48 after it is 0.
        rise = std::max(rise, after - std::min(after, before));
        // If curl prints nothing usable, bytes keeps its initial 0 on the first pass and the
        // length check reports the error.
        std::sscanf(out.output.c_str(), "%lf %lu", &ttfb, &bytes);
        if (bytes < content) state.SkipWithError("short archive");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["ttfb_ms"] = ttfb * 1000;
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["rss_rise_MiB"] = static_cast<double>(rise) / (1 << 20);
    server->shutdown();
}

// 1000 photos of 4 MiB from 64 files in the page cache.
void BM_LanZip1000x4MiB(benchmark::State& state) {
    // Static, so the 64 * 4 MiB = 256 MiB of noise is written once, however often the benchmark is
    // entered.
    static const FileDelivery delivery(1000, 64, 4u << 20);
    zip_to_curl(state, delivery);
}
BENCHMARK(BM_LanZip1000x4MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The temporary delivery lives until zip_to_curl returns. 250 files of 4,000,000 bytes make 1 GB.
void BM_LanZipSparse1GB(benchmark::State& state) { zip_to_curl(state, FileDelivery(250, 4'000'000)); }
BENCHMARK(BM_LanZipSparse1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Ten times the content of the case above with equal file sizes, so comparing rss_rise_MiB shows
// whether memory grows with the length of the delivery.
void BM_LanZipSparse10GB(benchmark::State& state) { zip_to_curl(state, FileDelivery(2500, 4'000'000)); }
BENCHMARK(BM_LanZipSparse10GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One 1 GiB file from "/files" to curl, as a phone would fetch a video.
void BM_LanFile1GiB(benchmark::State& state) {
    kavelon_base::TempDir dir;
    const fs::path path = dir.path() / "big.bin";
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        // The product is computed in 64 bits and the cast keeps bits 24 to 31: index 1 gives
        // 2654435761 >> 24 = 158.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
        for (int i = 0; i < 1024; ++i) out << block;
    }
    auto reader = std::make_shared<kavelon_desktop::archive::LocalFileReader>();
    // The stream's scope has closed by now, so the size read is the full 1024 * 1 MiB.
    auto e = testing::entry("big", "big.bin", fs::file_size(path));
    reader->insert(e.id, path);
    auto clock = std::make_shared<testing::FixedClock>();
    Runtime runtime;
    auto session = TransferSession::start(*clock, std::make_shared<Manifest>(*Manifest::create(1, {e})), reader,
                                          TransferLimits{});
    auto server = server::DeliveryServer::start(session, clock, std::nullopt,
                                                {boost::asio::ip::make_address("127.0.0.1"), 0}, runtime);
    const std::string token = *session.pair(session.pairing_token(), "bench", *clock);
    const std::string cmd = "curl -s -o /dev/null -w '%{size_download}' -H 'Authorization: Bearer " + token +
                            "' http://127.0.0.1:" + std::to_string(server->local_addr().port()) + "/files/big";
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const auto out = kavelon_base::run_tool(cmd);
        // Output without a number parses as 0, so a failed curl run also ends in the mismatch
        // below.
        bytes = std::strtoull(out.output.c_str(), nullptr, 10);
        if (bytes != e.size) state.SkipWithError("short file");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(e.size) * state.iterations());
    server->shutdown();
}
BENCHMARK(BM_LanFile1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DavIndex5000SameName(benchmark::State& state) {
    std::vector<ManifestEntry> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back(testing::entry("id" + std::to_string(i), "IMG_0001.JPG", 1));
    const auto manifest = *Manifest::create(1, std::move(entries));
    for (auto _ : state) {
        // The manifest is built once outside the loop; the time covers only the index over 5000
        // different ids that share one name.
        server::DavIndex index(manifest);
        benchmark::DoNotOptimize(index.names().data());
    }
}
BENCHMARK(BM_DavIndex5000SameName)->Unit(benchmark::kMillisecond);

void BM_ParseRangeHeader(benchmark::State& state) {
    const char* headers[] = {"bytes=0-1023", "bytes= 100 - 200 ", "bytes=-500", "bytes=4096-"};
    std::size_t i = 0;
    // The mask cycles through the four headers and relies on their number being a power of two.
    // The result is an average over the forms; for this length, "bytes=-500" asks for bytes
    // 1073741324 to 1073741823.
    for (auto _ : state) benchmark::DoNotOptimize(parse_range_header(headers[i++ & 3], 1u << 30));
}
BENCHMARK(BM_ParseRangeHeader);

void BM_ContentDisposition(benchmark::State& state) {
    const std::string names[] = {"IMG_0001.JPG", "фото с отпуска 2024.jpg"};
    std::size_t i = 0;
    // Alternates between a plain ASCII name and one with spaces and Cyrillic letters, so the time
    // is the mean of both.
    for (auto _ : state) benchmark::DoNotOptimize(server::responses::content_disposition(names[i++ & 1], true));
}
BENCHMARK(BM_ContentDisposition);

// open_range and view from many threads against one session.
void BM_SessionOpenRangeAndView(benchmark::State& state) {
    static std::optional<TransferSession> session;
    static testing::FixedClock clock;
    // Only thread 0 builds the shared session. The library holds the threads at the start of the
    // loop until all have arrived, so the others must not touch the session before it.
    if (state.thread_index() == 0) {
        auto reader = std::make_shared<testing::RangeReader>();
        std::vector<ManifestEntry> entries;
        for (int i = 0; i < 64; ++i) {
            entries.push_back(testing::entry("id" + std::to_string(i), "f.jpg", 16));
            reader->put("id" + std::to_string(i), std::string(16, 'x'));
        }
        session = TransferSession::start(clock, std::make_shared<Manifest>(*Manifest::create(1, entries)), reader,
                                         TransferLimits{});
        (void)session->pair(session->pairing_token(), "bench", clock);
    }
    // With 64 threads each asks for an id of its own, so what they share is the session and not
    // one entry.
    const std::string id = "id" + std::to_string(state.thread_index() % 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(session->open_range(id, ByteRange{0, 8}, clock));
        benchmark::DoNotOptimize(session->view(clock));
    }
    // Each pass makes two calls, and the library adds up the items of all threads.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SessionOpenRangeAndView)->Threads(64)->UseRealTime();

}  // namespace
