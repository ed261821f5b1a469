// The viewer's own cost around its preview loader: from a page to the
// first and the full tier on screen, the per-frame preview check, and the
// texture memory held while paging through a large gallery.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kavelon_domain::PhotoId;
using kavelon_preview::PreviewMessage;
using kavelon_preview::PreviewSize;

kavelon_app::Environment no_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

kavelon_image::Rgba8Image picture(std::uint32_t w, std::uint32_t h) {
    return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 128)};
}

PreviewMessage ready(const PhotoId& id, PreviewSize tier, kavelon_image::Rgba8Image image) {
    PreviewMessage::Ready r;
    r.id = id;
    r.tier = tier;
    r.image = std::move(image);
    return {std::move(r)};
}

// Answers every request on a thread of its own: the 1280 tier after
// `first`, the full tier after `full`, both prepared beforehand, so the
// time between those instants and the texture on screen is the viewer's.
class DelayedLoader final : public kavelon_app::ViewerPreviewLoader {
public:
    DelayedLoader(std::chrono::microseconds first, std::chrono::microseconds full) : first_(first), full_(full) {
        thread_ = std::thread([this] { run(); });
    }
    ~DelayedLoader() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool request(kavelon_preview::Request request) override {
        std::lock_guard lock(mutex_);
        if (!in_flight_.insert({request.id, request.original}).second) return false;
        pending_.push_back(request.id);
        wake_.notify_all();
        return true;
    }
    std::vector<PreviewMessage> drain() override {
        std::lock_guard lock(mutex_);
        std::vector<PreviewMessage> out(std::make_move_iterator(done_.begin()), std::make_move_iterator(done_.end()));
        done_.clear();
        for (const PreviewMessage& m : out) {
            const auto& r = std::get<PreviewMessage::Ready>(m.value);
            if (r.tier == PreviewSize::Full) in_flight_.erase({r.id, r.original});
        }
        return out;
    }
    void forget(const PhotoId& id) override {
        std::lock_guard lock(mutex_);
        in_flight_.erase({id, false});
        in_flight_.erase({id, true});
    }
    // When the last tiers were handed over.
    std::pair<Clock::time_point, Clock::time_point> sent() {
        std::lock_guard lock(mutex_);
        return {first_sent, full_sent};
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
            if (stop_) return;
            const PhotoId id = pending_.front();
            pending_.pop_front();
            lock.unlock();
            // Each tier is made well before its instant comes.
            const auto start = Clock::now();
            PreviewMessage first = ready(id, PreviewSize::Medium, picture(1280, 853));
            std::this_thread::sleep_until(start + first_);
            lock.lock();
            done_.push_back(std::move(first));
            first_sent = Clock::now();
            lock.unlock();
            PreviewMessage full = ready(id, PreviewSize::Full, picture(4096, 2731));
            std::this_thread::sleep_until(start + full_);
            lock.lock();
            done_.push_back(std::move(full));
            full_sent = Clock::now();
        }
    }

    std::chrono::microseconds first_;
    std::chrono::microseconds full_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<PhotoId> pending_;
    std::deque<PreviewMessage> done_;
    std::set<std::pair<PhotoId, bool>> in_flight_;
    bool stop_ = false;
    Clock::time_point first_sent;
    Clock::time_point full_sent;
    std::thread thread_;
};

// Answers at once on the next drain: the loader costs nothing.
class InstantLoader final : public kavelon_app::ViewerPreviewLoader {
public:
    bool request(kavelon_preview::Request request) override {
        done_.push_back(ready(request.id, PreviewSize::Full, picture(2560, 1707)));
        return true;
    }
    std::vector<PreviewMessage> drain() override { return std::exchange(done_, {}); }
    void forget(const PhotoId&) override {}

private:
    std::vector<PreviewMessage> done_;
};

// Counts the bytes of the textures alive.
class CountingTextures final : public kavelon_ui::TextureManager {
public:
    std::optional<kavelon_ui::TextureHandle> create(int w, int h, std::span<const std::uint8_t> rgba,
                                                    kavelon_ui::TextureFilter) override {
        if (!kavelon_ui::valid_rgba(w, h, rgba)) return std::nullopt;
        live_bytes += static_cast<std::uint64_t>(w) * h * 4;
        ++live;
        return kavelon_ui::TextureHandle{next_++, w, h};
    }
    bool update(const kavelon_ui::TextureHandle&, std::span<const std::uint8_t>) override { return true; }
    void destroy(const kavelon_ui::TextureHandle& t) override {
        live_bytes -= static_cast<std::uint64_t>(t.width) * t.height * 4;
        --live;
    }
    std::uint64_t live_bytes = 0;
    std::uint64_t live = 0;

private:
    std::uint64_t next_ = 1;
};

// The headless context with the counting texture manager.
class CountingUi final : public kavelon_ui::UiContext {
public:
    double input_time() const override { return ui.input_time(); }
    const std::shared_ptr<kavelon_ui::Repainter>& repainter() const override { return ui.repainter(); }
    const kavelon_ui::FrameInput& input() const override { return ui.input(); }
    kavelon_ui::FrameInput& mutable_input() override { return ui.mutable_input(); }
    void open_url(std::string_view, bool) override {}
    void copy_text(std::string) override {}
    kavelon_ui::TextureManager& textures() override { return counted; }

    kavelon_ui::HeadlessUi ui;
    CountingTextures counted;
};

kavelon_gallery::Gallery gallery_of(std::size_t frames) {
    kavelon_gallery::Gallery g;
    for (std::size_t i = 0; i < frames; ++i) {
        kavelon_gallery::GalleryItem item;
        item.id = PhotoId(fmt::format("local:{:032x}/IMG_{:06}.jpg", 1, i));
        item.name = fmt::format("IMG_{:06}.jpg", i);
        item.media_path = "/bench/" + item.name;
        g.items.push_back(std::move(item));
    }
    return g;
}

struct Viewer {
    CountingUi ctx;
    std::unique_ptr<kavelon_app::KavelonApp> app = std::make_unique<kavelon_app::KavelonApp>(no_environment());
    double time = 0.0;

    explicit Viewer(std::size_t frames) {
        app->gallery.gallery = gallery_of(frames);
        app->viewer.open_index = 0;
    }
    ~Viewer() { app.reset(); }  // its textures go before their manager
    void frame() {
        time += 1.0 / 60.0;
        ctx.ui.set_time(time);
        ctx.ui.frame([&] { app->ui(ctx); });
    }
    bool resident(PreviewSize tier) {
        const auto id = app->lightbox_id();
        const auto it = app->viewer.preview_tiers.find(*id);
        return it != app->viewer.preview_tiers.end() && it->second == tier;
    }
};

// The viewer's part of a page with a loader of fixed delays (20 ms to the
// first tier, 80 ms to the full one): from the page to its request, and
// from each tier's hand-over to its texture on screen.
void BM_ViewerPageToTiers(benchmark::State& state) {
    constexpr auto FIRST = std::chrono::microseconds(20'000);
    constexpr auto FULL = std::chrono::microseconds(80'000);
    Viewer v(1'000);
    auto owned = std::make_unique<DelayedLoader>(FIRST, FULL);
    DelayedLoader& loader = *owned;
    v.app->viewer.loader = std::move(owned);
    v.frame();
    double request_ms = 0.0;
    double first_ms = 0.0;
    double full_ms = 0.0;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto paged = Clock::now();
        v.app->page_lightbox(true);
        v.frame();  // the frame that asks for the preview
        request_ms += ms(Clock::now() - paged);
        while (!v.resident(PreviewSize::Medium) && !v.resident(PreviewSize::Full)) v.frame();
        const auto first = Clock::now();
        while (!v.resident(PreviewSize::Full)) v.frame();
        const auto full = Clock::now();
        const auto [first_sent, full_sent] = loader.sent();
        first_ms += ms(first - first_sent);
        full_ms += ms(full - full_sent);
        if (*v.app->viewer.open_index + 1 >= v.app->gallery.gallery->items.size()) v.app->viewer.open_index = 0;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["page_to_request_ms"] = request_ms / n;
    state.counters["first_tier_on_screen_ms"] = first_ms / n;
    state.counters["full_tier_on_screen_ms"] = full_ms / n;
}
BENCHMARK(BM_ViewerPageToTiers)->Unit(benchmark::kMillisecond)->Iterations(50);

// The check the viewer makes every frame once the frame is in memory.
void BM_ViewerEnsurePreviewSteady(benchmark::State& state) {
    Viewer v(10);
    v.app->viewer.loader = std::make_unique<InstantLoader>();
    v.app->gallery.ui.histogram = true;
    v.frame();
    v.frame();
    v.app->viewer.histograms[*v.app->lightbox_id()] = {};
    const PhotoId id = *v.app->lightbox_id();
    const std::filesystem::path path = *v.app->gallery.gallery->items[0].media_path;
    for (auto _ : state) v.app->ensure_preview(id, path, false, v.ctx);
}
BENCHMARK(BM_ViewerEnsurePreviewSteady);

// Paging through 1,000 frames, each reaching its full tier: the textures
// the viewer holds at the end.
void BM_ViewerPagingResidentTextures(benchmark::State& state) {
    std::size_t previews = 0;
    std::uint64_t after_10 = 0;
    std::uint64_t after_1000 = 0;
    for (auto _ : state) {
        Viewer v(1'000);
        v.app->viewer.loader = std::make_unique<InstantLoader>();
        v.frame();
        const std::uint64_t before = v.ctx.counted.live_bytes;  // the window's own (its logo)
        for (std::size_t i = 0; i < 1'000; ++i) {
            v.app->viewer.open_index = i;
            v.frame();
            v.frame();
            if (i + 1 == 10) after_10 = v.ctx.counted.live_bytes - before;
        }
        previews = v.app->viewer.preview_cache.size();
        after_1000 = v.ctx.counted.live_bytes - before;
    }
    state.counters["preview_textures"] = static_cast<double>(previews);
    state.counters["preview_bytes_after_10"] = static_cast<double>(after_10);
    state.counters["preview_bytes_after_1000"] = static_cast<double>(after_1000);
}
BENCHMARK(BM_ViewerPagingResidentTextures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
