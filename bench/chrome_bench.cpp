// Frames with the toolbar's menus and the settings window open, and the
// reading of a changelog of the technical one's size.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_app/windows/changelog.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

kavelon_app::Environment english() {
    return [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "LANG") return std::string("en_US.UTF-8");
        return std::nullopt;
    };
}

// Frames after the window's first, the settings window and fifteen recent
// folders in the toolbar's menu.
void BM_FrameWithSettingsWindow(benchmark::State& state) {
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app(english());
    app.startup.desktop = true;
    for (int i = 0; i < 15; ++i) app.sources.recent_folders.push_back({fmt::format("/photos/trip-{}", i), 1});
    app.windows.settings = true;
    double t = 0.0;
    for (int i = 0; i < 3; ++i) ui.frame([&] { app.ui(ui); });
    for (auto _ : state) {
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
}
BENCHMARK(BM_FrameWithSettingsWindow)->Unit(benchmark::kMicrosecond);

// About a megabyte: 480 versions of four sections of five items with
// continuation lines and sub-items.
std::string big_changelog() {
    std::string text;
    for (int v = 480; v > 0; --v) {
        text += fmt::format("## 1.{}.0 - 2026-01-01\n", v);
        for (int s = 0; s < 4; ++s) {
            text += fmt::format("### **Section** `{}`\n", s);
            for (int i = 0; i < 5; ++i) {
                text += fmt::format("- Item {} of the section, with `code` and **bold** words\n", i);
                text += "  continued on the next line\n  - and a sub-item\n";
            }
        }
        text += "План: A1, B2\n\n";
    }
    return text;
}

void BM_ChangelogParse(benchmark::State& state) {
    const std::string text = big_changelog();
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_app::changelog::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ChangelogParse)->Unit(benchmark::kMillisecond);

}  // namespace
