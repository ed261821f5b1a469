// Culling to the trash: the worker moving files into a real desktop trash,
// and the frame's share of "To trash" and of the run's end.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_tags/deletion_panel.hpp"
#include "kavelon_tags/held_jobs.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace fs = std::filesystem;
namespace kd = kavelon_domain;
namespace kt = kavelon_tags;

constexpr std::size_t FILES = 1000;

// HOME and the data folder inside one temporary folder, so the trash is a
// private one on the same file system as the photos.
struct PrivateTrash {
    kavelon_base::TempDir dir{"kavelon-bench-trash-"};
    fs::path photos = dir.path() / "photos";
    bool usable = false;
    PrivateTrash() {
        const fs::path data = dir.path() / "home" / ".local" / "share";
        fs::create_directories(data);
        ::setenv("HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        usable = kavelon_desktop::home_trash_folder() == data / "Trash";
    }
};

PrivateTrash& private_trash() {
    static PrivateTrash trash;
    return trash;
}

std::vector<kt::RejectTarget> small_files(const fs::path& folder, std::size_t n) {
    fs::create_directories(folder);
    const std::string bytes(4096, 'x');
    std::vector<kt::RejectTarget> targets;
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path file = folder / fmt::format("IMG_{:04}.jpg", i);
        std::ofstream(file, std::ios::binary) << bytes << i;
        kt::RejectTarget target{kd::PhotoId(file.string()), file.filename().string(), file, {}, {}, bytes.size()};
        kt::capture_snapshot(target);
        targets.push_back(std::move(target));
    }
    return targets;
}

// One run of the worker over 1,000 files of 4 KiB: the local checks and the
// move through the desktop trash, one file per call.
void BM_TrashRunOfSmallFiles(benchmark::State& state) {
    PrivateTrash& trash = private_trash();
    if (!trash.usable) {
        state.SkipWithError("the desktop trash was fixed before this case; run it alone");
        return;
    }
    const auto backend = std::make_shared<kavelon_desktop::DesktopDeletion>();
    const kd::PhotoSource source = kd::LocalSource{fs::canonical(trash.dir.path()).string()};
    std::size_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(kavelon_desktop::home_trash_folder());
        auto targets = small_files(trash.photos, FILES);
        kt::DeletionPanel panel;
        state.ResumeTiming();
        panel.begin(source, backend, std::move(targets), {});
        std::optional<kt::DeletionResult> result;
        while (!(result = panel.poll())) std::this_thread::yield();
        moved += result->moved.size();
    }
    if (moved != FILES * state.iterations()) state.SkipWithError("not every file went to the trash");
    state.SetItemsProcessed(static_cast<std::int64_t>(moved));
}
BENCHMARK(BM_TrashRunOfSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Answers at once without touching anything.
class InstantTrash final : public kt::DeletionBackend {
public:
    std::vector<kt::TrashOutcome> move_to_trash(const std::optional<kd::PhotoSource>&,
                                                std::span<const kt::RejectTarget> targets) override {
        return std::vector<kt::TrashOutcome>(targets.size(), kt::TrashOutcome::moved());
    }
};

struct MarkedGallery {
    kavelon_base::TempDir dir{"kavelon-bench-marks-"};
    kavelon_ui::HeadlessUi ui;
    std::unique_ptr<kavelon_app::KavelonApp> app =
        std::make_unique<kavelon_app::KavelonApp>([](const char*) { return std::optional<std::string>(); });
    std::vector<kd::PhotoId> marked;
    kt::HeldJobs held;

    MarkedGallery(std::size_t items, std::size_t marks) {
        ui.frame([&] { app->ui(ui); });
        const std::string bytes(4096, 'x');
        kavelon_gallery::Gallery g;
        for (std::size_t i = 0; i < items; ++i) {
            kavelon_gallery::GalleryItem item;
            item.id = kd::PhotoId(fmt::format("local:bench/IMG_{:05}.jpg", i));
            item.name = fmt::format("IMG_{:05}.jpg", i);
            item.taken_at.timestamp = kd::Timestamp(1'700'000'000 + static_cast<std::int64_t>(i) * 60);
            if (i < marks) {
                item.media_path = dir.path() / item.name;
                std::ofstream(*item.media_path, std::ios::binary) << bytes;
                marked.push_back(item.id);
            }
            g.items.push_back(std::move(item));
        }
        g.rebuild();
        app->gallery.source = kd::LocalSource{dir.path().string()};
        app->install_gallery(std::move(g));
        app->backends.deletion = std::make_shared<InstantTrash>();
        app->catalogue.marks.panel().spawn = held.spawn();
        app->catalogue.marks.toggle_reject_all(marked);
    }
    // The review opens once the captures, taken on their thread, are in.
    void open_review() {
        app->request_deletion_review();
        while (!app->catalogue.marks.panel().review_open) {
            std::this_thread::yield();
            app->apply_deletion_outcomes(ui);
        }
    }
};

// The frame's share of "To trash" with 1,000 marks: handing the captured
// targets to a run. The files were read on the capture's thread.
void BM_ToTrashWithThousandMarks(benchmark::State& state) {
    MarkedGallery g(10'000, FILES);
    for (auto _ : state) {
        state.PauseTiming();
        g.open_review();
        state.ResumeTiming();
        g.app->confirm_deletions();
        state.PauseTiming();
        g.held.jobs.clear();  // the run never starts: every frame stays marked
        g.app->apply_deletion_outcomes(g.ui);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToTrashWithThousandMarks)->Unit(benchmark::kMicrosecond);

// The frame that applies a run's end: 1,000 moved frames out of a gallery
// of 10,000.
void BM_ApplyThousandMovedFrames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<MarkedGallery>(10'000, FILES);
        g->open_review();
        g->app->confirm_deletions();
        g->held.run_all();
        state.ResumeTiming();
        g->app->apply_deletion_outcomes(g->ui);
        state.PauseTiming();
        if (g->app->gallery.gallery->items.size() != 9'000) state.SkipWithError("the moved frames stayed");
        g.reset();  // its files go while the clock stands
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyThousandMovedFrames)->Unit(benchmark::kMillisecond);

}  // namespace
