// The first frame's read of every setting from a catalogue file, and each
// stored text written and read back.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_settings/all_settings.hpp"
#include "kavelon_settings/desktop_settings.hpp"
#include "kavelon_settings/first_frame.hpp"

namespace {

namespace fs = std::filesystem;
namespace kd = kavelon_domain;
namespace ks = kavelon_settings;

// The largest lists a long-used installation keeps.
ks::ExportLayoutSetting sample_layout() {
    ks::ExportLayoutSetting s;
    // Cyrillic letters, a space and the marks ; = % put characters into the text that a delimited
    // format may have to escape.
    s.root = "Печать; 2024=%";
    s.formats = {"A4", "10x15", "13x18"};
    return s;
}

std::vector<ks::RecentFolder> sample_folders() {
    std::vector<ks::RecentFolder> out;
    // The two-digit index gives 15 different paths, 00 to 14, and the times rise by one second per
    // entry.
    for (int i = 0; i < 15; ++i) out.push_back({fmt::format("/home/user/Фото/2024/съёмка {:02}", i), 1700000000u + i});
    return out;
}

std::vector<ks::RecentShare> sample_shares() {
    std::vector<ks::RecentShare> out;
    // The index is padded to eight digits, so the ten links differ but have equal length.
    for (int i = 0; i < 10; ++i) out.push_back({fmt::format("https://disk.yandex.ru/d/Key{:08}", i), 1700000000u + i});
    return out;
}

std::vector<kd::PhotoId> sample_deletions() {
    std::vector<kd::PhotoId> out;
    // BM_FirstFrameLoadFromCatalogue compares the loaded queue with 500, so this count and that
    // check must change together.
    for (int i = 0; i < 500; ++i) out.emplace_back(fmt::format("local:2024/june/IMG_{:05}.jpg", i));
    return out;
}

ks::CameraCounts sample_cameras() {
    ks::CameraCounts c;
    // The model name is the key, so the index in it keeps 40 separate entries, with counts from 10
    // to 49.
    for (int i = 0; i < 40; ++i) c.counts[fmt::format("Camera Model {}", i)] = 10u + i;
    return c;
}

ks::SealedReport sample_report() {
    // The camera list starts empty and is filled below from the same 40 models that sample_cameras
    // gives the pending counts.
    ks::SealedReport r{"0123456789abcdef0123456789abcdef", {12, 34567890, 1234, 56}, {}};
    for (const auto& [model, count] : sample_cameras().counts) r.cameras.push_back({model, count});
    return r;
}

// Store results are discarded, so a failed write does not stop the setup. What can reveal one is
// the later check in the benchmark, which looks at the load status and the length of the deletion
// queue.
void fill(const ks::SettingsEngine& e, const fs::path& root) {
    // Creates root as well as the day folder in it. Both exist before LocalRootSetting and
    // LastFolderSetting store their paths.
    fs::create_directories(root / "day");
    (void)e.store<ks::OverlaySetting>({});
    (void)e.store<ks::GalleryUiState>({});
    (void)e.store<ks::GalleryViewSetting>({});
    (void)e.store<ks::SimilaritySetting>(12);
    (void)e.store<ks::GoldenModeSetting>(kd::GoldenMode::Strict);
    (void)e.store<ks::GoldenOrderSetting>(kd::GoldenOrder::ColdestFirst);
    (void)e.store<ks::AppSettings>({});
    (void)e.store<ks::WelcomeSetting>(true);
    (void)e.store<ks::LangSetting>(i18n::Lang::En);
    (void)e.store<ks::ThemeSetting>(ks::Theme::Dark);
    (void)e.store<ks::KeyBindingsSetting>(std::string(600, 'k'));
    (void)e.store<ks::DeletionSetting>(sample_deletions());
    (void)e.store<ks::RoutingFoldersSetting>({{"/mnt/out/a", "/mnt/out/b", "/mnt/out/c"}, 1});
    (void)e.store<ks::ExportLayoutSetting>(sample_layout());
    (void)e.store<ks::RecentFoldersSetting>(sample_folders());
    (void)e.store<ks::RecentShareLinksSetting>(sample_shares());
    (void)e.store<ks::InstallationIdSetting>("0123456789abcdef0123456789abcdef");
    (void)e.store<ks::PendingStatsSetting>({1, 2, 3, 4});
    (void)e.store<ks::PendingCamerasSetting>(sample_cameras());
    (void)e.store<ks::PendingReportSetting>(sample_report());
    (void)e.store<ks::LastFolderSetting>(root / "day");
    (void)e.store<ks::LocalRootSetting>(root);
    (void)e.store<ks::ChangelogSeenSetting>("1.507.0");
    (void)e.store<ks::CompareUiState>({});
}

// Every key stored, read back in the first frame's order through the
// catalogue, as the application does once at start.
void BM_FirstFrameLoadFromCatalogue(benchmark::State& state) {
    // Declared first and therefore destroyed last: the engine, which takes over the open store, is
    // gone before the directory holding cache.db is removed.
    kavelon_base::TempDir dir;
    auto store = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
    if (!store) {
        // SkipWithError only marks the run as failed. The return is what keeps the code below from
        // dereferencing a store that did not open.
        state.SkipWithError("catalogue");
        return;
    }
    // The store is moved through DesktopSettings into the engine, so the local store variable must
    // not be used after this line.
    const ks::SettingsEngine engine(std::make_unique<ks::DesktopSettings>(std::move(*store)));
    // Writing happens once before the loop, so the measured time covers reads only.
    fill(engine, dir / "photos");
    for (auto _ : state) {
        // A new state per iteration keeps values loaded by an earlier pass from satisfying the
        // check below.
        ks::FirstFrameState loaded;
        auto out = ks::load_first_frame(engine, loaded);
        // 500 is the length of sample_deletions. A different count means the queue did not survive
        // the trip through the catalogue, and the time would describe a shorter read.
        if (out.status || loaded.deletion_queue.size() != 500) state.SkipWithError("load");
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_FirstFrameLoadFromCatalogue)->Unit(benchmark::kMicrosecond);

// One write and one read of a setting's text.
template <class S>
void codec_pair(benchmark::State& state, const typename S::Value& value) {
    for (auto _ : state) {
        // Works on text in memory without an engine or catalogue, so the figure is the cost of the
        // codec alone. The text is built anew per iteration, and its allocation counts.
        std::string text = S::encode(value);
        // The decoded value is kept from the optimiser but not compared with the input, so this
        // measures speed and does not test the round trip.
        auto back = S::decode(text);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(back);
    }
}

// S appears in the parameters only as S::Value, from which it cannot be deduced, so callers have
// to name the setting explicitly.
template <class S>
void add_codec(const std::string& name, typename S::Value value) {
    // The lambda runs long after add_codec has returned, so it captures the value by copy. A
    // reference to the parameter would dangle by then.
    benchmark::RegisterBenchmark(("BM_Codec/" + name).c_str(),
                                 [value](benchmark::State& state) { codec_pair<S>(state, value); });
}

// The constant exists so that its initialiser runs. That happens during static initialisation,
// which puts the codec benchmarks on the library's list before main starts the runs.
const bool codecs_registered = [] {
    add_codec<ks::AppSettings>("AppSettings", {});
    add_codec<ks::ExportLayoutSetting>("ExportLayout", sample_layout());
    // The period is set to February 2024, so the codec also has a date range to write and read,
    // unlike the default state that fill stores.
    add_codec<ks::GalleryUiState>("GalleryUi", {.period = kd::DatePeriod::month_period(2024, 2)});
    add_codec<ks::CompareUiState>("CompareUi", {});
    add_codec<ks::GalleryViewSetting>("GalleryView", {});
    add_codec<ks::SimilaritySetting>("Similarity", 10u);
    add_codec<ks::GoldenModeSetting>("GoldenMode", kd::GoldenMode::Strict);
    add_codec<ks::GoldenOrderSetting>("GoldenOrder", kd::GoldenOrder::ColdestFirst);
    add_codec<ks::OverlaySetting>("Overlay", {});
    add_codec<ks::ThemeSetting>("Theme", ks::Theme::Dark);
    add_codec<ks::LangSetting>("Lang", i18n::Lang::En);
    // A short binding text, where fill stores 600 repeated letters to give the catalogue read a
    // long value.
    add_codec<ks::KeyBindingsSetting>("KeyBindingsText", "gallery.next=Ctrl+N");
    add_codec<ks::RecentFoldersSetting>("RecentFolders15", sample_folders());
    add_codec<ks::RecentShareLinksSetting>("RecentShareLinks10", sample_shares());
    add_codec<ks::RoutingFoldersSetting>("RoutingFolders", {{"/mnt/a", "/mnt/b", "/mnt/c"}, 2});
    add_codec<ks::DeletionSetting>("DeletionQueue500", sample_deletions());
    add_codec<ks::PendingStatsSetting>("PendingStats", {1, 22, 333, 4444});
    add_codec<ks::PendingCamerasSetting>("PendingCameras40", sample_cameras());
    add_codec<ks::PendingReportSetting>("PendingReport40", sample_report());
    add_codec<ks::InstallationIdSetting>("InstallationId", "0123456789abcdef0123456789abcdef");
    add_codec<ks::WelcomeSetting>("Welcome", true);
    add_codec<ks::LocalRootSetting>("LocalRoot", fs::path("/home/user/Фото"));
    add_codec<ks::LastFolderSetting>("LastFolder", fs::path("/home/user/Фото/2024/июнь"));
    add_codec<ks::ChangelogSeenSetting>("ChangelogSeen", "1.507.0");
    return true;
}();

}  // namespace
