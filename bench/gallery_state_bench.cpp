// The installed gallery's state at the sizes a large library reaches: the
// visible order, the load messages and the installation.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_local/scan.hpp"
#include "kavelon_ui/headless.hpp"
#include "memory_tags.hpp"

namespace {

namespace kd = kavelon_domain;
namespace kt = kavelon_tags;

// Runs the application without a window through filtering, whole frames, arriving thumbnails and
// installation of a gallery. In the synthetic galleries key_of() gives frames, tags, marks and
// thumbnails the same id for the same index, which is what makes them meet. The installation case
// scans real files instead and keys its recipes and fingerprints by the ids found there. The
// backends live in memory, and the empty environment keeps the machine's variables from changing a
// run. The frame, thumbnail and installation cases check their outcome and report an error when it
// is off.
kavelon_app::Environment no_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// The 7 is padded to 32 hexadecimal digits and the index to six decimal ones, so i = 42 ends in
// IMG_000042.jpg. With a fixed width, text order equals number order up to 999,999.
std::string key_of(std::size_t i) { return fmt::format("local:{:032x}/2026/IMG_{:06}.jpg", 7, i); }

kavelon_gallery::Gallery gallery_of(std::size_t n) {
    kavelon_gallery::Gallery g;
    g.items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        kavelon_gallery::GalleryItem item;
        item.id = kd::PhotoId(key_of(i));
        item.name = fmt::format("IMG_{:06}.jpg", i);
        item.media_path = std::filesystem::path("/photos") / item.name;
        // Frames lie one minute apart, 1,440 to a day, so 100,000 of them cover about 69 days.
        item.taken_at.timestamp = kd::Timestamp(1'700'000'000 + static_cast<std::int64_t>(i) * 60);
        item.dimensions = i % 3 == 0 ? kd::Dimensions{4000, 6000} : kd::Dimensions{6000, 4000};
        // The size grows with the index, so no two fingerprints are equal although all share one
        // time.
        item.fingerprint = kd::MediaFingerprint{1'000'000 + i, 1'700'000'000, item.name};
        g.items.push_back(std::move(item));
    }
    return g;
}

// One tag, "Pick", on every tenth photo.
kt::StoredTags picked_tags(std::size_t photos) {
    kt::StoredTags stored;
    // The tag goes in first because the assignments below copy its id from the list.
    stored.tags.push_back(
        kd::Tag{kd::TagId::from_counter(1), *kd::TagName::parse("Pick"), {1, 2, 3}, 0, true});
    for (std::size_t i = 0; i < photos; i += 10)
        stored.assignments.emplace_back(kd::PhotoId(key_of(i)), stored.tags[0].id);
    // Matches the counter value the single tag's id was made from.
    stored.highest_tag_number = 1;
    return stored;
}

// 100,000 frames under a tag filter with marked frames hidden; the marks
// are spread over the gallery.
void BM_VisibleIndices100k(benchmark::State& state) {
    constexpr std::size_t FRAMES = 100'000;
    kavelon_app::KavelonApp app(no_environment());
    app.catalogue.tags.attach_backend(std::make_shared<bench::MemoryTagBackend>(picked_tags(FRAMES)));
    // Set directly rather than through install_gallery, so only the state that the visible order
    // needs is prepared here.
    app.gallery.gallery = gallery_of(FRAMES);
    app.windows.tag_window.selected = {kd::TagId::from_counter(1)};
    app.chrome.general.hide_rejected = true;
    const auto marks = static_cast<std::size_t>(state.range(0));
    auto& queue = app.catalogue.marks.panel().queue;
    // The marks are evenly spaced. 1,000 of them fall on every hundredth frame and take a tenth of
    // the tagged ones; 10,000 fall on every tenth and cover exactly the tagged frames. With none
    // the body doesn't run, so nothing is divided by zero.
    for (std::size_t i = 0; i < marks; ++i) queue.mark(kd::PhotoId(key_of(i * (FRAMES / marks))));
    for (auto _ : state) {
        auto order = app.visible_indices();
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(BM_VisibleIndices100k)->Arg(0)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// One whole frame of the application showing a 100,000-frame gallery under
// a tag filter at 1280x800, after the first frames: the grid, the bars and
// the keys all read the visible order.
void BM_GalleryFrame100kTagFilter(benchmark::State& state) {
    constexpr std::size_t FRAMES = 100'000;
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app(no_environment());
    app.catalogue.tags.attach_backend(std::make_shared<bench::MemoryTagBackend>(picked_tags(FRAMES)));
    app.install_gallery(gallery_of(FRAMES));
    app.windows.tag_window.selected = {kd::TagId::from_counter(1)};
    double t = 0.0;
    // Three untimed frames let the first-time work of a new gallery settle, so that the loop
    // measures a steady frame.
    for (int i = 0; i < 3; ++i) {
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
    for (auto _ : state) {
        // The interface's clock moves by a sixtieth of a second per frame, however long the frame
        // really took.
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
    // The tag sits on every tenth frame, so 10,000 must remain. Checked after the loop, where it
    // costs no measured time.
    if (app.visible_indices().size() != FRAMES / 10) state.SkipWithError("tag filter");
}
BENCHMARK(BM_GalleryFrame100kTagFilter)->Unit(benchmark::kMicrosecond);

// 10,000 thumbnails arriving while a 10,000-frame gallery is shown, taken
// `range(0)` per frame as the grid's frames drain them; every frame with a
// thumbnail recomputes the similar series once.
void BM_PollLoad10kThumbnails(benchmark::State& state) {
    constexpr std::size_t FRAMES = 10'000;
    const auto per_frame = static_cast<std::size_t>(state.range(0));
    kavelon_ui::HeadlessUi ui;
    // Declared after the interface and so destroyed before it. Being optional, it can be rebuilt
    // for each iteration while the interface is kept.
    std::optional<kavelon_app::KavelonApp> app;
    for (auto _ : state) {
        state.PauseTiming();
        app.reset();
        app.emplace(no_environment());
        app->install_gallery(gallery_of(FRAMES));
        // Room for every message, so a send can't fail for want of space even if a poll leaves
        // some waiting.
        auto [tx, rx] = kavelon_base::bounded_channel<kavelon_preview::LoadMessage>(FRAMES);
        auto [rtx, rrx] = kavelon_base::bounded_channel<kavelon_preview::ThumbnailRequest>(1);
        // No loader thread feeds this session; the benchmark sends the messages itself through the
        // other end of the channel.
        app->gallery.load_session.emplace(std::move(rx), std::move(rtx),
                                          std::make_shared<std::atomic<bool>>(false), kavelon_base::Worker{},
                                          false);
        std::vector<kavelon_preview::LoadMessage> messages;
        messages.reserve(FRAMES);
        for (std::size_t i = 0; i < FRAMES; ++i) {
            kavelon_image::Rgba8Image image{8, 6, std::vector<std::uint8_t>(8 * 6 * 4, 128)};
            // Dividing by four gives four frames in a row the same hash: 0 to 3 share one, 4 to 7
            // the next. That makes 2,500 groups of equal hashes for the series to find.
            messages.push_back({kavelon_preview::LoadMessage::Thumbnail{
                i, kd::PhotoId(key_of(i)), std::move(image), 0x9E37'79B9'7F4A'7C15ull * (i / 4)}});
        }
        state.ResumeTiming();
        // At 32 per frame this takes 313 frames, the last with 16 thumbnails; at one per frame it
        // takes 10,000.
        for (std::size_t sent = 0; sent < FRAMES;) {
            for (std::size_t k = 0; k < per_frame && sent < FRAMES; ++k)
                (void)tx.try_send(std::move(messages[sent++]));
            ui.frame([&] { app->poll_load(ui); });
        }
        // No poll follows the last batch, so the count is right only if that poll left nothing in
        // the channel.
        if (app->gallery.thumbnails.size() != FRAMES) state.SkipWithError("thumbnails");
    }
}
BENCHMARK(BM_PollLoad10kThumbnails)->Arg(32)->Arg(1)->Unit(benchmark::kMillisecond);

// The recipes of 10,000 frames in memory, as the catalogue hands them out.
class StoredRecipes final : public kavelon_edit::edit_store::EditBackend {
public:
    std::vector<std::pair<kd::PhotoId, kd::EditRecipeRecord>> rows;

    // Finds no recipe for a single photo; stored rows come out through load_all() alone.
    std::expected<std::optional<kd::EditRecipeRecord>, std::string> load(const kd::PhotoId&) override {
        return std::optional<kd::EditRecipeRecord>{};
    }
    std::expected<std::vector<std::pair<kd::PhotoId, kd::EditRecipeRecord>>, std::string> load_all()
        override {
        // Returned by value, so each call copies all rows, and that copy is part of the
        // installation's time.
        return rows;
    }
    // Accepts the record and drops it, as remove() does with its request, so the rows stay the
    // same over all iterations.
    std::expected<void, std::string> save(const kd::PhotoId&, const kd::EditRecipeRecord&) override {
        return {};
    }
    std::expected<void, std::string> remove(const kd::PhotoId&) override { return {}; }
};

// And their fingerprints, which an edited frame has.
class RememberedKeys final : public kavelon_app::PhotoKeyBackend {
public:
    std::vector<kavelon_app::PhotoFingerprint> rows;

    std::expected<std::vector<kavelon_app::PhotoFingerprint>, std::string> fingerprints() override {
        return rows;
    }
    // Reports success without storing anything, like the two calls below, so one iteration can't
    // change what the next one reads.
    std::expected<void, std::string> remember(std::span<const kavelon_app::PhotoFingerprint>) override {
        return {};
    }
    std::expected<void, std::string> forget(std::span<const kd::PhotoId>) override { return {}; }
    std::expected<void, std::string> rekey(std::span<const kavelon_app::MovePair>) override { return {}; }
};

// Installing a scanned 10,000-frame local gallery whose every frame has a
// stored recipe for its file: one read of all records, the markers against
// the versions the scan saw, the identity pass and the marks' pruning.
void BM_InstallGallery10kRecipes(benchmark::State& state) {
    constexpr std::size_t FRAMES = 10'000;
    kavelon_base::TempDir dir;
    const std::filesystem::path root = std::filesystem::canonical(dir.path());
    // Each file holds its own number as text, from one to four bytes. The temporary stream closes
    // at once, so the scan that follows sees the final size.
    for (std::size_t i = 0; i < FRAMES; ++i) std::ofstream(root / fmt::format("IMG_{:06}.jpg", i)) << i;
    auto scanned = kavelon_local::scan::scan_directory(root, kavelon_local::ScanOptions::defaults());
    auto listed =
        scanned ? kavelon_gallery::build_local_gallery_progress(root, std::move(*scanned), {}, {}, {}, {})
                : std::nullopt;
    if (!listed || listed->items.size() != FRAMES) {
        state.SkipWithError("scan");
        return;
    }
    const kavelon_gallery::Gallery built = std::move(*listed);
    auto recipes = std::make_shared<StoredRecipes>();
    auto keys = std::make_shared<RememberedKeys>();
    kd::EditRecipe recipe;
    recipe.exposure = 0.25f;
    for (const auto& item : built.items) {
        // Read from the real file, so that the stored recipe carries the version the installation
        // will compare with.
        const auto version = kavelon_edit::edit_store::local_source_version(*item.media_path);
        if (!version) {
            state.SkipWithError("version");
            return;
        }
        // The recipe and the fingerprint are filed under the same id, so every frame has both.
        recipes->rows.emplace_back(item.id, kd::EditRecipeRecord{recipe, *version});
        keys->rows.emplace_back(item.id, *item.fingerprint);
    }
    kavelon_app::KavelonApp app(no_environment());
    // The source and both backends are in place before the first installation, which reads from
    // them.
    app.gallery.source = kd::LocalSource{root.string()};
    app.catalogue.edits.attach_backend(recipes);
    app.backends.photo_keys = keys;
    for (auto _ : state) {
        state.PauseTiming();
        // Installing takes the gallery over, so each pass needs a fresh copy, made while the clock
        // is stopped. The application stays, so later passes replace a gallery already installed.
        auto copy = built;
        state.ResumeTiming();
        app.install_gallery(std::move(copy));
        // Every frame has a recipe for its current file, so all 10,000 must be counted as edited.
        if (app.catalogue.edits.edited_count() != FRAMES) state.SkipWithError("markers");
    }
}
BENCHMARK(BM_InstallGallery10kRecipes)->Unit(benchmark::kMillisecond);

}  // namespace
