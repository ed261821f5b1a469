// The delivery host: time to the published session for 200 unedited
// frames against sha256sum over the same files in the same run, the host's
// calls on the UI thread with a session running, the delivery window's
// frame, and a history write at 21 rows.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "delivery/desktop_delivery.hpp"
#include "delivery/queue_store.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::DeliveryFile;
using kavelon_desktop::delivery::DeliveryOptions;
using kavelon_desktop::delivery::DesktopDelivery;

constexpr std::size_t FRAMES = 200;
// 5 MiB; with 200 frames, one pass covers 1,000 MiB, the total both byte rates are based on.
constexpr std::size_t FRAME_BYTES = 5 << 20;

// 200 frames of random bytes, written once per run.
struct Frames {
    // Owns the files on disk, so the paths in files and in the command hold only as long as this
    // object lives.
    kavelon_base::TempDir dir{"kavelon-bench-frames-"};
    std::vector<DeliveryFile> files;
    std::string sha256sum;

    Frames() {
        // One generator runs on through all the frames, so their contents differ from each other
        // yet repeat from run to run. The buffer is reused; its size is a multiple of 8, so each
        // frame overwrites it completely.
        std::mt19937_64 random(56);
        std::string bytes(FRAME_BYTES, '\0');
        sha256sum = "sha256sum";
        for (std::size_t i = 0; i < FRAMES; ++i) {
            for (std::size_t j = 0; j + 8 <= bytes.size(); j += 8) {
                const std::uint64_t v = random();
                std::memcpy(bytes.data() + j, &v, 8);
            }
            const fs::path path = dir.path() / ("IMG_" + std::to_string(i) + ".JPG");
            // The temporary stream closes at the end of this statement, so the frame is completely
            // written before its path is handed on.
            std::ofstream(path, std::ios::binary) << bytes;
            files.push_back({path.filename().string(), path, std::nullopt, false, 92});
            // Quoted because the command uses shell redirection, and a temporary path may hold
            // characters the shell would split or expand.
            sha256sum += " " + kavelon_base::shell_quoted(path);
        }
        sha256sum += " > /dev/null";
    }
};

Frames& frames() {
    // The first call pays for writing 1,000 MiB, so the benchmarks call this before their timed
    // loops.
    static Frames f;
    return f;
}

DeliveryOptions loopback() {
    DeliveryOptions o;
    // A fixed loopback answer keeps the runs independent of the machine's network.
    o.lan_address = [] { return std::optional(boost::asio::ip::address_v4::loopback()); };
    return o;
}

// Polls until a session appears, and gives up only when there is no progress to report at all. The
// 200 microsecond pause adds a little to the measured time, which is small beside a run reported
// in milliseconds.
bool await_published(const DesktopDelivery& backend) {
    while (true) {
        auto p = backend.progress();
        if (!p) return false;
        if (p->session) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_PublishedSession200Frames(benchmark::State& state) {
    Frames& f = frames();
    DesktopDelivery backend(nullptr, loopback());
    for (auto _ : state) {
        if (!backend.start(f.files) || !await_published(backend)) state.SkipWithError("not published");
        // Stopping is left out of the time, yet must happen before the next start so that no
        // earlier session is still wanted.
        state.PauseTiming();
        backend.stop();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES * FRAME_BYTES));
}
BENCHMARK(BM_PublishedSession200Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256sum200Frames(benchmark::State& state) {
    Frames& f = frames();
    for (auto _ : state) {
        // The time includes starting the shell and one sha256sum process that goes through all 200
        // files.
        if (kavelon_base::run_tool(f.sha256sum).status != 0) state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES * FRAME_BYTES));
}
BENCHMARK(BM_Sha256sum200Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A small session, published before the calls measured.
std::vector<DeliveryFile> few() { return {frames().files.begin(), frames().files.begin() + 3}; }

// One call timed per iteration, each with a freshly published session.
template <class Call>
void with_a_session_running(benchmark::State& state, Call call) {
    DesktopDelivery backend(nullptr, loopback());
    const auto files = few();
    for (auto _ : state) {
        // Starting and publishing are setup, so the clock is halted until just before the one call
        // being measured.
        state.PauseTiming();
        if (!backend.start(files) || !await_published(backend)) state.SkipWithError("not published");
        state.ResumeTiming();
        call(backend, files);
    }
}

void BM_StartWithASessionRunning(benchmark::State& state) {
    with_a_session_running(state, [](const DesktopDelivery& b, const std::vector<DeliveryFile>& files) {
        benchmark::DoNotOptimize(b.start(files));
    });
}
// The count is fixed because the library otherwise adds iterations until enough measured time has
// gathered. With calls this short, that would mean a great many unmeasured publishes.
BENCHMARK(BM_StartWithASessionRunning)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_ProgressWithASessionRunning(benchmark::State& state) {
    DesktopDelivery backend(nullptr, loopback());
    // Unlike start and stop, reading progress can be repeated on one session, so a single publish
    // serves the whole loop.
    if (!backend.start(few()) || !await_published(backend)) state.SkipWithError("not published");
    for (auto _ : state) benchmark::DoNotOptimize(backend.progress());
}
BENCHMARK(BM_ProgressWithASessionRunning)->Unit(benchmark::kMicrosecond);

void BM_StopWithASessionRunning(benchmark::State& state) {
    with_a_session_running(state, [](const DesktopDelivery& b, const std::vector<DeliveryFile>&) { b.stop(); });
}
BENCHMARK(BM_StopWithASessionRunning)->Unit(benchmark::kMicrosecond)->Iterations(50);

// One whole frame of the application with the delivery window open on a
// published session: the panel's tick, the QR code and the lines.
void BM_FrameWithTheDeliveryWindow(benchmark::State& state) {
    // Fixed so that the same text is laid out whatever the machine's language.
    i18n::set_current_lang(i18n::Lang::En);
    auto backend = std::make_shared<DesktopDelivery>(nullptr, loopback());
    kavelon_ui::HeadlessUi ui;
    // Answers nothing for each variable asked for, so the user's environment does not reach the
    // application through this lookup.
    kavelon_app::KavelonApp app([](const char*) { return std::optional<std::string>(); });
    app.backends.delivery = backend;
    app.exports.delivery.begin(backend.get(), few());
    // Waits on the backend itself; the application learns of the session only when its frames run.
    if (!await_published(*backend)) state.SkipWithError("not published");
    double t = 0;
    for (auto _ : state) {
        // Time moves one sixtieth of a second per frame however fast the loop runs, so time-driven
        // parts of the interface behave the same on a slow and a fast machine.
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
    // Checked after the loop, since without a session the frames would have drawn a different
    // window from the one meant.
    if (!app.exports.delivery.session) state.SkipWithError("the window never saw the session");
}
BENCHMARK(BM_FrameWithTheDeliveryWindow)->Unit(benchmark::kMicrosecond);

void BM_HistorySaveAt21Rows(benchmark::State& state) {
    kavelon_base::TempDir dir{"kavelon-bench-history-"};
    auto catalogue = *kavelon_storage::SqliteLocalStore::open_in(dir.path());
    kavelon_desktop::queue_store::SqliteQueueStore store(catalogue);
    kavelon_delivery::DeliveryQueueSnapshot s;
    s.fingerprint = "ABC-DEF";
    s.ttl_seconds = 1800;
    // 200 items give each saved row the payload of a whole delivery.
    for (int i = 0; i < 200; ++i) {
        kavelon_delivery::DeliveryItem item;
        item.id = kavelon_delivery::DeliveryId::generate();
        item.name = "IMG_" + std::to_string(i) + ".JPG";
        item.size = FRAME_BYTES;
        s.queue.items.push_back(item);
    }
    std::int64_t created = 0;
    // Fills the history with 20 rows under the keys ABC-DEF-0 to ABC-DEF-19 before timing starts.
    for (; created < 20; ++created) {
        s.created_at = created;
        s.session_key = s.fingerprint + "-" + std::to_string(created);
        (void)store.save(s);
    }
    for (auto _ : state) {
        s.created_at = ++created;  // the 21st row, then pruned back to 20
        // The counter carries on from the fill: it stands at 20, so the first measured save uses
        // ABC-DEF-21. A new key per pass makes each save add a row.
        s.session_key = s.fingerprint + "-" + std::to_string(created);
        if (!store.save(s)) state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_HistorySaveAt21Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
