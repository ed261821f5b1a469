// Start-up of the application over a full catalogue, and one idle frame.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "kavelon_settings/desktop_settings.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;

kavelon_app::Environment no_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// A data folder whose catalogue holds 10,000 photo rows, a tag on each, and
// the settings a user leaves behind.
struct DataFolder {
    kavelon_base::TempDir dir;

    DataFolder() {
        auto store = *ks::SqliteLocalStore::open_in(dir.path());
        std::vector<ks::SqliteLocalStore::FingerprintEntry> rows;
        std::vector<kd::PhotoId> ids;
        for (int i = 0; i < 10'000; ++i) {
            ids.emplace_back(fmt::format("local:{:032x}/IMG_{:06}.jpg", 7, i));
            rows.push_back({ids.back(), {static_cast<std::uint64_t>(1'000'000 + i), 1'700'000'000 + i,
                                         fmt::format("IMG_{:06}.jpg", i)}});
        }
        (void)store->remember_fingerprints(rows);
        const kd::Tag tag{kd::TagId::from_counter(1), *kd::TagName::parse("Pick"), {1, 2, 3}, 0, true};
        (void)store->upsert_tag_inner(tag);
        (void)store->assign_tags_inner(ids, std::span(&tag.id, 1));
        (void)store->set_setting("app_settings", kavelon_settings::AppSettings::encode({}));
        (void)store->set_setting("welcome_acknowledged", "1");
        (void)store->set_setting("changelog_seen_version", "1.507.0");
        (void)store->set_setting("keybindings", "global.exit=W:c");
    }
};

// Opening the catalogue and the preview store, building the application
// with its backends and drawing its first frame (the restore of every
// stored choice).
void BM_StartupToFirstFrame(benchmark::State& state) {
    DataFolder data;
    kavelon_ui::HeadlessUi ui;
    for (auto _ : state) {
        auto store = ks::SqliteLocalStore::open_in(data.dir.path());
        auto app = std::make_unique<kavelon_app::KavelonApp>(no_environment());
        app->backends.settings.attach(std::make_unique<kavelon_settings::DesktopSettings>(*store));
        if (auto previews = kavelon_preview::preview_cache::open_preview_cache_in(data.dir.path())) {
            app->with_preview_cache(std::move(previews));
        }
        ui.frame([&] { app->ui(ui); });
        benchmark::DoNotOptimize(app->site.installation_id);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// One frame of an application with no gallery open, after the first.
void BM_FrameWithoutGallery(benchmark::State& state) {
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app(no_environment());
    ui.frame([&] { app.ui(ui); });
    double t = 0.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
}
BENCHMARK(BM_FrameWithoutGallery)->Unit(benchmark::kMicrosecond);

}  // namespace
