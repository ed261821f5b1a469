// Export planning, the routing copy beside cp and ln, and edited copies
// beside a plain decode and encode.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_export/planner.hpp"
#include "kavelon_export/routing_copy.hpp"
#include "kavelon_tags/tag_catalog.hpp"
#include "photo_like.hpp"

// Times export planning in memory, copying and linking of files on disk, and re-encoding of one
// photo, with reference cases that do similar work through cp, ln or TurboJPEG. The inputs are
// function-local statics, built on first use and shared by the cases that need them. A failed
// copy, tool or edited write aborts the process, so it can't pass for a fast run. Each case is
// repeated and also reports its minimum through min_of. The environment declared here is handed on
// to the spawned tools.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kavelon_domain::PhotoId;

// Dereferences the result of min_element, so v must hold at least one value. The library passes
// one value per repetition.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// 10,000 frames, 50 tags (three per frame), one frame in five edited.
struct PlanningSet {
    kavelon_gallery::Gallery gallery;
    kavelon_tags::TagCatalog tags;
    std::unordered_map<PhotoId, kavelon_domain::EditRecipe> recipes;
    std::vector<PhotoId> ids;

    PlanningSet() {
        for (int t = 0; t < 50; ++t) {
            // Fifty tags fall into five groups of ten: t = 13 becomes "Group 1/Tag 13". The last
            // value is false for t = 0, 7, 14 and so on, which gives the plan both kinds.
            tags.restore({kavelon_domain::TagId("tag-" + std::to_string(t)),
                          *kavelon_domain::TagName::parse("Group " + std::to_string(t / 10) + "/Tag " +
                                                          std::to_string(t)),
                          {}, static_cast<std::uint32_t>(t), t % 7 != 0});
        }
        kavelon_domain::EditRecipe recipe;
        recipe.exposure = 0.3f;
        for (int i = 0; i < 10'000; ++i) {
            kavelon_gallery::GalleryItem item;
            item.id = PhotoId("local:/photos/IMG_" + std::to_string(i) + ".JPG");
            item.name = "IMG_" + std::to_string(i) + ".JPG";
            item.media_path = "/photos/" + item.name;
            // Sizes run from 3,000,000 to 3,996,000 bytes. The whole set comes to about 35 GB,
            // more than one DVD holds, so the plan has to split it into volumes.
            item.size = 3'000'000 + static_cast<std::uint64_t>(i % 997) * 1000;
            // Every third frame, starting with the first, is upright at 4000 by 6000; the others
            // lie flat.
            item.dimensions = i % 3 ? std::pair{6000u, 4000u} : std::pair{4000u, 6000u};
            for (int k = 0; k < 3; ++k) {
                // The offsets 0, 13 and 26 differ modulo 50, so a frame gets three different tags.
                // For i = 10 they are 20, 33 and 46. As 7 and 50 share no factor, the assignments
                // go round all fifty tags.
                tags.restore_assignment(item.id, kavelon_domain::TagId("tag-" + std::to_string((i * 7 + k * 13) % 50)));
            }
            if (i % 5 == 0) recipes.emplace(item.id, recipe);
            // The id has to be copied before the next line moves the item away.
            ids.push_back(item.id);
            gallery.items.push_back(std::move(item));
        }
    }
};

const PlanningSet& planning_set() {
    static const PlanningSet set;
    return set;
}

// Tag folders, orientation levels and disc volumes, both contents.
kavelon_export::ExportSource planning_source(const PlanningSet& set) {
    kavelon_export::ExportSource source;
    // The source keeps pointers to the set, and its two callbacks refer to it as well, so the set
    // must outlive the source. The static planning set does.
    source.gallery = &set.gallery;
    source.tags = &set.tags;
    source.layout.by_tags = true;
    source.layout.by_orientation = true;
    source.layout.volumes = true;
    source.layout.capacity = kavelon_settings::CapacityProfile::Dvd;
    source.recipe = [&](const kavelon_gallery::GalleryItem& item) -> std::optional<kavelon_domain::EditRecipe> {
        const auto found = set.recipes.find(item.id);
        if (found == set.recipes.end()) return std::nullopt;
        return found->second;
    };
    // Answers whether a recipe exists without copying it, unlike the callback above, which returns
    // the recipe by value.
    source.has_recipe = [&](const kavelon_gallery::GalleryItem& item) { return set.recipes.contains(item.id); };
    return source;
}

// The whole plan with every item to copy, as an export action makes it.
void BM_ExportPlan10kFrames50Tags(benchmark::State& state) {
    // Built once outside the loop, so that only planning is timed.
    const auto source = planning_source(planning_set());
    for (auto _ : state) {
        auto preview = kavelon_export::plan_export_in_mode(source, planning_set().ids, kavelon_settings::ExportMode::Both);
        benchmark::DoNotOptimize(preview->items.data());
    }
}
BENCHMARK(BM_ExportPlan10kFrames50Tags)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", min_of);

// The same plan's figures, as the routing window sums them up on a change.
void BM_ExportSummary10kFrames50Tags(benchmark::State& state) {
    const auto source = planning_source(planning_set());
    for (auto _ : state) {
        auto summary = kavelon_export::summarise_export(source, planning_set().ids, kavelon_settings::ExportMode::Both);
        benchmark::DoNotOptimize(summary->volumes.data());
    }
}
BENCHMARK(BM_ExportSummary10kFrames50Tags)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", min_of);

// The routing window's planner summing up again after one change, as it
// does on every change while the window is open: a frame more or less in
// the selection, the volumes' capacity, the layout's folders (orientation
// level on or off), a tag assignment, a recipe.
void BM_ExportPlannerAfterChange10kFrames50Tags(benchmark::State& state) {
    const PlanningSet& set = planning_set();
    // The source and the ids are local copies, since the changes below must not reach the shared
    // planning set.
    auto source = planning_source(set);
    std::vector<PhotoId> ids = set.ids;
    // One planner serves the whole loop. It sums up once before timing starts, so even the first
    // timed call follows a change to something it has already seen.
    kavelon_export::ExportPlanner planner;
    kavelon_export::ExportPlanner::Revisions revisions;
    (void)planner.summarise(source, ids, kavelon_settings::ExportMode::Both, revisions);
    bool flip = false;
    for (auto _ : state) {
        // Turned before use, so the first pass takes the true branch. Each change thus starts away
        // from the state the planner was first given, and the next pass undoes it.
        flip = !flip;
        switch (state.range(0)) {
            // The first pass appends and the second removes, so the list alternates between 10,001
            // and 10,000 ids and doesn't grow over the run. The appended id is one the list
            // already holds.
            case 0: flip ? ids.push_back(set.ids[17]) : ids.pop_back(); break;
            case 1: source.layout.capacity = flip ? kavelon_settings::CapacityProfile::Bd : kavelon_settings::CapacityProfile::Dvd; break;
            case 2: source.layout.by_orientation = !flip; break;
            // Only the revision number moves here, not the tags themselves; it is what tells the
            // planner of a change. The recipes case works the same way.
            case 3: ++revisions.tags; break;
            case 4: ++revisions.recipes; break;
        }
        benchmark::DoNotOptimize(planner.summarise(source, ids, kavelon_settings::ExportMode::Both, revisions));
    }
}
BENCHMARK(BM_ExportPlannerAfterChange10kFrames50Tags)
    ->ArgName("change")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ComputeStatistics("min", min_of)
    ->ReportAggregatesOnly(true);

// 1,000 camera-sized files: a real JPEG followed by 3 MiB of data, or the
// JPEGs of KAVELON_BENCH_PHOTOS when it names a folder.
const std::vector<fs::path>& camera_files() {
    // Declared before the list, whose initialiser writes into it, and static like the paths that
    // point inside it.
    static kavelon_base::TempDir dir("kavelon-bench-export-");
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        if (const char* given = std::getenv("KAVELON_BENCH_PHOTOS"); given && fs::is_directory(given)) {
            for (const auto& e : fs::directory_iterator(given)) {
                // Takes the first 1,000 regular files in the order the directory yields them,
                // which the standard leaves open.
                if (e.is_regular_file() && out.size() < 1000) out.push_back(fs::canonical(e.path()));
            }
            // The given folder counts only if it fills the list. With 999 files the list is
            // cleared and the generated files are used instead.
            if (out.size() == 1000) return out;
            out.clear();
        }
        const auto jpeg = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(64, 48), 64, 48);
        std::vector<char> tail(3u << 20);
        std::uint32_t seed = 1;
        // A linear congruential generator with a fixed seed gives the same bytes on every run. The
        // unsigned product wraps by definition, and the top byte is taken because the low bits of
        // such a generator repeat quickly. The first step gives 1015568748, whose top byte is 60.
        for (char& c : tail) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        fs::create_directories(dir / "src");
        for (int i = 0; i < 1000; ++i) {
            const fs::path path = dir / "src" / ("IMG_" + std::to_string(i) + ".JPG");
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            // Makes neighbouring files differ in content without filling the 3 MiB again. The
            // value comes round after 256 files.
            tail[0] = static_cast<char>(i);
            f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
            out.push_back(fs::canonical(path));
        }
        ::sync();  // no write-back of the new files under the first case
        return out;
    }();
    return files;
}

// Takes the arguments by value because argv points into the strings, which must stay alive and
// writable until the spawn returns. The closing null pointer ends the list, as posix_spawnp
// requires.
void run_tool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    // posix_spawnp returns an error number rather than -1, hence the test against zero. Waiting
    // puts the tool's whole run inside the timing, and a status other than zero covers both a
    // failing exit code and a death by signal.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || status != 0) {
        std::abort();
    }
}

template <class Copy>
void copy_case(benchmark::State& state, Copy copy) {
    // Fetched before the output folder is made and before the sync, so that creating the files is
    // neither timed nor still being written back.
    const auto& files = camera_files();
    kavelon_base::TempDir out("kavelon-bench-export-out-");
    ::sync();
    int round = 0;
    for (auto _ : state) {
        // Each round gets a folder of its own, since cp -n would skip names that already exist and
        // copy nothing.
        const fs::path dest = out / std::to_string(round++);
        copy(files, dest);
        // Removing the copies frees the disk space between rounds but is no part of the work
        // compared, so the clock stands still for it.
        state.PauseTiming();
        fs::remove_all(dest);
        state.ResumeTiming();
    }
    // This kind of counter scales the file count by the iterations and divides by the time: 1,000
    // files in two seconds show as 500.
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void routing(const std::vector<fs::path>& files, const fs::path& dest, bool links) {
    kavelon_export::RoutingCopyJob job;
    job.root = dest;
    job.links = links;
    for (const auto& f : files) job.items.push_back({f.string(), f.filename().string(), "", std::nullopt, true});
    // Never set, so the job isn't cancelled from here.
    std::atomic<bool> cancel{false};
    const auto report = kavelon_export::routing::run_copy(job, cancel);
    // Links and copies are counted separately, so the mode picks the count to check. Anything
    // short of all files would make the time meaningless.
    if ((links ? report.linked : report.copied) != files.size()) std::abort();
}

void tool(const char* name, const char* flag, const std::vector<fs::path>& files, const fs::path& dest) {
    // The tool needs the folder to exist, as -t names a directory to put things into.
    fs::create_directories(dest);
    // The double dash ends the options, so the file paths after it can't be taken for flags.
    std::vector<std::string> args{name, flag, "-t", dest.string(), "--"};
    for (const auto& f : files) args.push_back(f.string());
    run_tool(std::move(args));
}

void BM_RoutingCopy1000CameraFiles(benchmark::State& state) {
    copy_case(state, [](const auto& files, const fs::path& dest) { routing(files, dest, false); });
}
void BM_Reference_cp_n_1000CameraFiles(benchmark::State& state) {
    copy_case(state, [](const auto& files, const fs::path& dest) { tool("cp", "-n", files, dest); });
}
void BM_RoutingLinks1000Files(benchmark::State& state) {
    copy_case(state, [](const auto& files, const fs::path& dest) { routing(files, dest, true); });
}
void BM_Reference_ln_sr_1000Files(benchmark::State& state) {
    // With -s and -r, ln makes symbolic links whose targets are relative to the link's own folder.
    copy_case(state, [](const auto& files, const fs::path& dest) { tool("ln", "-sr", files, dest); });
}
// One iteration per repetition, so the minimum is the best of three single runs. Wall-clock time
// is needed because a spawned tool's processor time isn't charged to this process, and much of the
// work is waiting for the disk.
BENCHMARK(BM_RoutingCopy1000CameraFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Reference_cp_n_1000CameraFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ComputeStatistics("min", min_of);
BENCHMARK(BM_RoutingLinks1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Reference_ln_sr_1000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ComputeStatistics("min", min_of);

const fs::path& photo_file() {
    static kavelon_base::TempDir dir("kavelon-bench-edited-");
    static const fs::path path = [] {
        const fs::path p = dir / "photo.jpg";
        const auto& jpeg = kavelon_bench::photo_like_jpeg();
        // The temporary stream is closed at the end of this statement, so the whole file is
        // written before its path is handed out.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        return p;
    }();
    return path;
}

void BM_WriteEdited24MpIdentityQ92(benchmark::State& state) {
    const fs::path& source = photo_file();
    // Lies beside the source in the same temporary folder, and the same name is used on every
    // pass.
    const fs::path target = source.parent_path() / "photo_ed.jpg";
    for (auto _ : state) {
        if (!kavelon_export::routing::write_edited(source.string(), target, {}, 92)) std::abort();
    }
}
BENCHMARK(BM_WriteEdited24MpIdentityQ92)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", min_of);

// The same work by hand: read, decode, encode at 92, write.
void BM_Reference_TurboJpegDecodeEncodeQ92(benchmark::State& state) {
    const fs::path& source = photo_file();
    const fs::path target = source.parent_path() / "reference.jpg";
    // The two handles are reused over all iterations, so their setup and release stay outside the
    // loop.
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    for (auto _ : state) {
        std::ifstream in(source, std::ios::binary);
        const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
        int w = 0, h = 0, sub = 0, space = 0;
        // The header must be read first, since the width and height it yields size the pixel
        // buffer.
        tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &w, &h, &sub, &space);
        // Three bytes per pixel: 6000 by 4000 would need 72,000,000. The cast comes first so that
        // the product is worked out in size_t rather than int.
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        tjDecompress2(decoder, bytes.data(), bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0);
        // A null pointer with size zero makes tjCompress2 allocate the output itself. That buffer
        // has to go back through tjFree on every pass, after it has been written out.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(encoder, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 92, 0);
        std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
        tjFree(out);
    }
    tjDestroy(decoder);
    tjDestroy(encoder);
}
BENCHMARK(BM_Reference_TurboJpegDecodeEncodeQ92)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", min_of);

}  // namespace
