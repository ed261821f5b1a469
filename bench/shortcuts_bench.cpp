// The keyboard shortcuts window rebuilds and re-matches its rows every
// frame; its table lays out only the rows in view.

#include <benchmark/benchmark.h>

#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

kavelon_app::Environment no_environment() {
    return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// The row list for an empty query (everything listed) and for a typed one
// (every text of every action lower-cased and searched), in Russian.
void BM_ShortcutRows(benchmark::State& state) {
    i18n::set_current_lang(i18n::Lang::Ru);
    kavelon_app::ShortcutsDialog dialog;
    dialog.query = state.range(0) == 0 ? "" : "  ПРОСМОТР  ";
    const auto bindings = kavelon_settings::KeyBindings::decode("viewer.fit=F7:;gallery.select=-;");
    for (auto _ : state) benchmark::DoNotOptimize(dialog.rows(bindings));
}
BENCHMARK(BM_ShortcutRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One whole frame of the application with the window open on every row.
void BM_FrameWithShortcutsWindow(benchmark::State& state) {
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app(no_environment());
    app.open_shortcuts();
    ui.frame([&] { app.ui(ui); });
    double t = 0.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        ui.set_time(t);
        ui.frame([&] { app.ui(ui); });
    }
}
BENCHMARK(BM_FrameWithShortcutsWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
