// Edit pipeline, resizing, difference view and automatic enhancement on
// preview-sized (2560 x 1707) and full-size (6000 x 4000) frames.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kavelon_image/difference.hpp"
#include "kavelon_image/enhance.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace {

using kavelon_domain::EditRecipe;
using kavelon_image::Rgba8Image;

// A smooth gradient with noise, so every filter has work to do.
const Rgba8Image& frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
    // Keyed by size and seed, so benchmarks that ask for the same frame share one copy. References
    // to map elements survive later insertions, which is why callers can hold several frames at
    // once. The map has no lock: call this from one thread, as the benchmarks here do before they
    // start any of their own.
    static std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, Rgba8Image> cache;
    auto [it, fresh] = cache.try_emplace({w, h, seed});
    if (fresh) {
        Rgba8Image& img = it->second;
        img.width = w;
        img.height = h;
        img.pixels.resize(std::size_t{w} * h * 4);
        // Spreads neighbouring seeds far apart; the unsigned arithmetic wraps modulo 2^32 on
        // purpose.
        std::uint32_t s = seed * 747796405u + 2891336453u;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                s = s * 1664525u + 1013904223u;
                std::uint8_t* p = img.pixels.data() + (y * w + x) * 4;
                // The top five bits, 0 to 31, since the low bits of such a generator repeat after
                // short periods.
                const std::uint32_t n = s >> 27;
                // No clamp is needed: the gradient ends at 199, so red and green reach at most 199
                // + 31 = 230, and blue at most 99 + 60 + 31 = 190.
                p[0] = static_cast<std::uint8_t>((x * 200) / w + n);
                p[1] = static_cast<std::uint8_t>((y * 200) / h + n);
                p[2] = static_cast<std::uint8_t>(((x + y) * 100) / (w + h) + 60 + n);
                p[3] = 255;
            }
    }
    return it->second;
}

// Sliders only, with no curve, sharpening, grain or other extra; everything() and
// compare_view_tone() build on it, so a change here moves their timings too.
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

// The tone sliders plus the remaining effects set below and two curves: the shared one lifts black
// to 0.03 and the middle to 0.55, the red one lowers its top to 0.95.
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
    // Fetched before the loop, so building the frame is not timed.
    const Rgba8Image& img = frame(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    for (auto _ : state) {
        Rgba8Image out = Rgba8Image::apply(img, recipe);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    // Counts pixels, so the rate compares across sizes: 2560 x 1707 adds 4,369,920 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * img.width * img.height);
}

void BM_ApplyIdentity(benchmark::State& state) { apply_case(state, EditRecipe{}); }
void BM_ApplyToneOnly(benchmark::State& state) { apply_case(state, tone_only()); }
void BM_ApplyEverything(benchmark::State& state) { apply_case(state, everything()); }

// Wall time, because the default is the processor time of the calling thread, which misses work
// done on other threads.
BENCHMARK(BM_ApplyIdentity)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyToneOnly)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyEverything)->Args({2560, 1707})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The tone stage as the compare view runs it: sliders, and with argument 1
// also a tone curve, whose tables every call builds anew.
EditRecipe compare_view_tone(bool curve) {
    EditRecipe r = tone_only();
    if (curve) {
        r.curves.rgb.insert_sorted(0.0f, 0.03f);
        r.curves.rgb.insert_sorted(0.5f, 0.55f);
        r.curves.rgb.insert_sorted(1.0f, 1.0f);
    }
    return r;
}

// Tells the child that it is one. Only the variable's presence is tested, not its value.
constexpr const char* kFirstCallChild = "KAVELON_BENCH_FIRST_CALL";

// Milliseconds of one apply in a fresh child process of this program, or a
// negative value when the child failed.
double first_call_in_child(bool curve) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: its stdout becomes the pipe, stderr is silenced,
    // and the read end it doesn't use is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Leads the child to the same benchmark with the same argument. The pattern has no end anchor
    // because the framework appends more to the name after the argument.
    std::string filter = "--benchmark_filter=^BM_ApplyToneOnlyFirstCall/";
    filter += curve ? "1" : "0";
    // The argument and environment arrays hold bare pointers into filter and flag, so both strings
    // must stay alive and unchanged until the spawn returns.
    std::string flag = std::string(kFirstCallChild) + "=1";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(flag.data());
    env.push_back(nullptr);
    char name[] = "kavelon-bench";
    char* argv[] = {name, filter.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    // Ends at end of file, which needs the parent's own write end closed first. Reading everything
    // before waiting also keeps the child from blocking on a full pipe. After a failed spawn
    // nothing is read.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    // The order matters: with no child spawned there is no pid to wait for, and the status means
    // something only once waitpid has filled it.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    // Searched for, so other text on the child's stdout does no harm. The marker is 14 characters
    // long: "first-call-ms 12.5000" gives 12.5.
    const auto at = text.find("first-call-ms ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 14);
}

// The first apply of a process, as the compare view's first render meets
// it: the row pool not started yet and the result's memory never touched.
// Every iteration is a fresh child process; the time is the child's apply.
void BM_ApplyToneOnlyFirstCall(benchmark::State& state) {
    const bool curve = state.range(0) != 0;
    // The child's branch. Frame and recipe are ready before the clock starts, and the process ends
    // here without entering the benchmark loop.
    if (std::getenv(kFirstCallChild)) {
        const Rgba8Image& img = frame(2560, 1707);
        const EditRecipe recipe = compare_view_tone(curve);
        const auto start = std::chrono::steady_clock::now();
        Rgba8Image out = Rgba8Image::apply(img, recipe);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(out.pixels.data());
        std::printf("first-call-ms %.4f\n", took.count());
        // _Exit does not flush stdio, and output to a pipe is buffered, so without this the parent
        // would find no marker.
        std::fflush(stdout);
        std::_Exit(0);
    }
    for (auto _ : state) {
        const double ms = first_call_in_child(curve);
        if (ms < 0) {
            state.SkipWithError("child process failed");
            break;
        }
        // The framework takes seconds: 12.5 ms is passed as 0.0125.
        state.SetIterationTime(ms / 1000.0);
    }
}
// Manual time leaves out the process start and the child's frame building, which each of the 20
// iterations still pays for.
BENCHMARK(BM_ApplyToneOnlyFirstCall)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Later renders: a batch of `frames` frames applied at once on scoped
// threads, as the render worker does, each on its own frame.
void BM_ApplyToneOnlyCompareView(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    std::vector<const Rgba8Image*> inputs;
    // Seeds 1 to `frames` give separate images, all built before any thread runs because the frame
    // cache is unsynchronised.
    for (std::uint32_t i = 0; i < frames; ++i) inputs.push_back(&frame(2560, 1707, i + 1));
    const EditRecipe recipe = compare_view_tone(true);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (const Rgba8Image* input : inputs) {
            // The pointer is captured by value since the loop variable changes under a running
            // thread; the recipe is shared and only read.
            threads.emplace_back([&, input] {
                Rgba8Image out = Rgba8Image::apply(*input, recipe);
                benchmark::DoNotOptimize(out.pixels.data());
            });
        }
        // Starting and joining the threads is part of the measured time, which is that of the
        // whole batch, not of one frame.
        for (auto& t : threads) t.join();
    }
}
BENCHMARK(BM_ApplyToneOnlyCompareView)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resized(benchmark::State& state) {
    const Rgba8Image& img = frame(6000, 4000);
    for (auto _ : state) {
        // Keeps the proportions: 6000 / 320 = 18.75, and 4000 / 18.75 is about 213.
        Rgba8Image out = Rgba8Image::resized(img, 320, 213);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_Resized)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Difference(benchmark::State& state) {
    // Both frames have the same gradient and differ only in noise, so a colour channel differs by
    // at most 31.
    const Rgba8Image& ref = frame(2560, 1707, 1);
    const Rgba8Image& other = frame(2560, 1707, 2);
    kavelon_domain::DifferenceSettings s;
    // The argument is the enum's raw value, so renumbering the modes changes what the registered 0
    // and 2 measure.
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
