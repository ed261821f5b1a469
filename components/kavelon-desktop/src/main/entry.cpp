/*
 * Decides what one launch does and returns its exit code. Help and the two self-tests return
 * before the logger is installed or a renderer is chosen. A normal run installs the logger, clears
 * the previews if asked, picks the renderer and gathers the startup inputs, and then gives the
 * toolkit a callback that builds the application. From then on the toolkit's frames reach the
 * application through `AppShell`, which owns it.
 */
#include "kavelon_desktop/entry.hpp"

#include <cstdio>
#include <memory>

#include "kavelon_desktop/build_app.hpp"
#include "kavelon_desktop/help.hpp"
#include "kavelon_desktop/logger.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/renderer.hpp"
#include "kavelon_desktop/self_test.hpp"
#include "kavelon_desktop/self_test_window.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_storage/clear_cache.hpp"
#include "kavelon_storage/location.hpp"

namespace kavelon_desktop {

namespace {

// The toolkit drives the application through this adapter.
class AppShell final : public ShellApp {
public:
    explicit AppShell(BuiltApp built) : built_(std::move(built)) {}
    void frame(ShellContext& ctx) override { built_.app->ui(ctx); }

private:
    BuiltApp built_;
};

}  // namespace

void clear_preview_cache() {
    // Clears the same default data folder that `process_startup_inputs` later names for
    // `build_app`.
    const std::string line = kavelon_storage::clear_preview_store(
        kavelon_storage::location::default_data_dir(),
        [](const std::filesystem::path& p) { return kavelon_domain::source::display_path(p); });
    std::fprintf(stderr, "%s\n", line.c_str());
}

int run_main(std::span<const std::string> args) {
    switch (dispatch_mode(args)) {
        case Mode::Help:
            std::fputs(std::string(help_text()).c_str(), stdout);
            std::fputs("\n", stdout);
            return 0;
        case Mode::SelfTestWindow: return run_window_self_test(args);
        case Mode::SelfTest: return run_headless_self_test(args);
        case Mode::Normal: break;
    }
    install_logger();
    // Has to come before `build_app`, which opens the preview cache.
    if (wants_clear_cache(args)) clear_preview_cache();
    const Renderer renderer = resolve_renderer(args);
    const NativeOptions options = native_options(renderer);
    const StartupInputs inputs = process_startup_inputs(args);
    // `inputs` is captured by reference and lives until `run_main` returns, so the callback must
    // not be kept beyond that.
    const auto result = run_native("Kavelon", options, [&inputs](ShellContext& ctx) -> std::unique_ptr<ShellApp> {
        std::fprintf(stderr, "Kavelon: %s\n", renderer_description(ctx.renderer_info()).c_str());
        return std::make_unique<AppShell>(build_app(inputs));
    });
    if (!result) {
        std::fprintf(stderr, "%s\n", failure_text(renderer, result.error()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace kavelon_desktop
