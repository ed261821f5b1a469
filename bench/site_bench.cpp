// The About window drawing a long about text from the site.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

// Answers at once: a 100 KB about text and an older release.
class LongAboutSite final : public kavelon_app::SiteBackend {
public:
    std::expected<kavelon_app::site::Release, std::string> fetch_release(const std::vector<std::string>&) override {
        return kavelon_app::site::Release{"1.507.0", {}, {}, {}};
    }
    std::expected<std::string, std::string> fetch_about(const std::vector<std::string>&, const std::string&) override {
        // The sentence is 52 bytes with its closing space, so the loop stops after 1,970 rounds at
        // 102,440 bytes, the first multiple of 52 that reaches 102,400.
        std::string text;
        while (text.size() < 100 * 1024) text += "Kavelon sorts, compares and hands over photographs. ";
        return text;
    }
    std::expected<void, std::string> send_report(const std::vector<std::string>&, const kavelon_app::UsageReport&) override {
        return {};
    }
};

void BM_AboutFrameWith100KiBText(benchmark::State& state) {
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app([](const char*) -> std::optional<std::string> { return std::nullopt; });
    app.backends.site = std::make_shared<LongAboutSite>();
    app.startup.update_check_started = true;
    double t = 0.0;
    ui.frame([&] { app.ui(ui); });
    app.windows.about = true;
    app.refresh_site_content();
    // Draws a frame after each 1 ms sleep and gives up after 1,000 rounds, so a text that never
    // arrives cannot hang the bench.
    for (int i = 0; i < 1000 && app.site.about_loader.status() != kavelon_app::AboutStatus::Ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.frame([&] { app.ui(ui); });
    }
    // Without this check a late text would go unnoticed, and the loop below would time frames
    // drawn without it.
    if (app.site.about_loader.status() != kavelon_app::AboutStatus::Ready) {
        state.SkipWithError("the about text did not arrive");
        return;
    }
    for (auto _ : state) {
        // The UI clock moves by a fixed step per iteration, however fast the frames are really
        // drawn: 60 iterations are one second of UI time.
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
}
BENCHMARK(BM_AboutFrameWith100KiBText)->Unit(benchmark::kMicrosecond);

}  // namespace
