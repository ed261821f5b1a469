// Disc images beside genisoimage on the same tree, and the identifier
// planning of one folder of equal names.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_export/iso.hpp"
#include "kavelon_export/new_file.hpp"

// Times the writing of an ISO image from a generated tree, once in-process and once by
// genisoimage, then the identifier planning alone. A tree is built on first use, once per size,
// and both writers share it, so they read the same bytes. Each puts its image beside the tree, not
// inside it, or genisoimage would pack earlier output. A failed write aborts the process, so a
// broken image gets no time. Rates count file contents only.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace iso = kavelon_export::iso;

// The vector must not be empty; the repetitions set below supply five or nine values.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct Tree {
    kavelon_base::TempDir dir{"kavelon-bench-iso-"};
    iso::IsoImage image{"volume-001", {}};
    std::vector<fs::path> sources;
    std::uint64_t bytes = 0;

    // Entry i of image.files and of sources must describe the same file, since contents are looked
    // up by index. With 1000 files, i / 250 gives the folders day-0 to day-3.
    Tree(std::size_t count, std::size_t size) {
        std::vector<char> data(size);
        std::uint32_t seed = 3;
        // The 32-bit seed wraps around, and its top byte is used because the low bits of such a
        // generator repeat after short cycles.
        for (char& c : data) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string folder = "day-" + std::to_string(i / 250);
            const std::string name = "IMG_" + std::to_string(i) + ".JPG";
            const fs::path path = dir / "tree" / folder / name;
            fs::create_directories(path.parent_path());
            // Files differ in this byte alone, and file 256 gets the value of file 0 again. The
            // check keeps a size of zero from indexing an empty vector.
            if (!data.empty()) data[0] = static_cast<char>(i);
            std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
            image.files.push_back({{folder}, name, size});
            sources.push_back(path);
            bytes += size;
        }
    }
};

const Tree& tree(bool large) {
    if (large) {
        static const Tree big(1000, 1u << 20);
        return big;
    }
    static const Tree small(10'000, 4096);
    return small;
}

void write_ours(benchmark::State& state, bool large) {
    const Tree& t = tree(large);
    const fs::path target = t.dir / "ours.iso";
    for (auto _ : state) {
        fs::remove(target);
        auto file = kavelon_export::NewFile::create(target);
        kavelon_export::BufferedFileSink sink(*file);
        const auto written = iso::write_iso(sink, t.image, {[&](std::size_t i) { return t.sources[i]; }});
        if (!written || !sink.flush() || !file->close()) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

void write_reference(benchmark::State& state, bool large) {
    const Tree& t = tree(large);
    const std::string target = (t.dir / "reference.iso").string();
    const std::string root = (t.dir / "tree").string();
    for (auto _ : state) {
        std::vector<std::string> args{"genisoimage", "-quiet", "-J", "-o", target, root};
        std::vector<char*> argv;
        // argv borrows the buffers of args, so args must stay unchanged until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        // posix_spawnp returns an error number, not -1. A nonzero status covers both a failing
        // exit code and death by a signal.
        if (posix_spawnp(&pid, "genisoimage", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) < 0 || status != 0) {
            std::abort();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

void BM_WriteIso1000Files1MiB(benchmark::State& state) { write_ours(state, true); }
void BM_Reference_genisoimage_1000Files1MiB(benchmark::State& state) { write_reference(state, true); }
void BM_WriteIso10000SmallFiles(benchmark::State& state) { write_ours(state, false); }
void BM_Reference_genisoimage_10000SmallFiles(benchmark::State& state) { write_reference(state, false); }
BENCHMARK(BM_WriteIso1000Files1MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Reference_genisoimage_1000Files1MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", min_of);
BENCHMARK(BM_WriteIso10000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Reference_genisoimage_10000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", min_of);

void BM_IsoIdentifiers5000EqualNames(benchmark::State& state) {
    iso::IsoImage image{"v", {}};
    for (int i = 0; i < 5000; ++i) image.files.push_back({{}, "IMG_0001.JPG", 0});
    std::vector<iso::FileEntry> files;
    for (const auto& f : image.files) files.push_back({f.name, f.size});
    // Nodes and files are prepared once, so an iteration costs just the two plans, and the
    // reported time is their sum.
    const auto nodes = iso::build_nodes(image);
    for (auto _ : state) {
        auto primary = iso::plan_tree(nodes, files, false);
        auto joliet = iso::plan_tree(nodes, files, true);
        benchmark::DoNotOptimize(primary.dirs.data());
        benchmark::DoNotOptimize(joliet.dirs.data());
    }
}
BENCHMARK(BM_IsoIdentifiers5000EqualNames)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", min_of);

}  // namespace
