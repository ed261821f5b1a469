// The "--self-test-window" mode: the complete application in the real
// window, on a data folder of its own and without network requests.

#include <chrono>
#include <iostream>

#include <fmt/format.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/build_app.hpp"
#include "kavelon_desktop/logger.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/renderer.hpp"
#include "kavelon_desktop/self_test_images.hpp"
#include "kavelon_desktop/self_test_window.hpp"
#include "kavelon_desktop/shell.hpp"

namespace kavelon_desktop {

namespace {

namespace fs = std::filesystem;

// A test run must neither change the user's catalogue and settings nor
// reopen the user's last folder over the test gallery.
std::unique_ptr<kavelon_base::TempDir> private_data_dir() {
    // A non-empty KAVELON_DATA_DIR is taken as a deliberate choice: null tells
    // run_window_self_test to keep the data folder that the startup inputs already hold. An empty
    // value is treated like an unset one.
    if (const auto named = env_text("KAVELON_DATA_DIR"); named && !named->empty()) return nullptr;
    try {
        return std::make_unique<kavelon_base::TempDir>("kavelon-window-self-test-");
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Nothing of the run reaches the network: no release check, sign-in,
// Disk, shared links or delivery.
void keep_off_the_network(BuiltApp& built) {
    // Works on the finished application, before its first frame. The release check is also held
    // back by a flag that marks it as already started.
    kavelon_app::Backends& b = built.app->backends;
    b.site.reset();
    b.share_source.reset();
    b.disk_source.reset();
    b.disk_archive.reset();
    b.album.reset();
    b.delivery.reset();
    b.auth.reset();
    built.credentials.reset();
    built.app->startup.update_check_started = true;
}

// Owns the application while the window is open and reports through the outcome it shares with
// run_window_self_test, which reads it after the window is gone.
class WindowSelfTestApp final : public ShellApp {
public:
    WindowSelfTestApp(ShellContext& ctx, const StartupInputs& inputs, const PathList& images,
                      std::shared_ptr<SharedOutcome> outcome)
        : built_(build_app(inputs)), outcome_(std::move(outcome)) {
        const std::string renderer = renderer_description(ctx.renderer_info());
        // Has to come before the gallery goes in and before frame() first runs, as both drive the
        // application with whatever backends it still has.
        keep_off_the_network(built_);
        const std::size_t installed = install_window_gallery(*built_.app, images);
        const std::size_t n = images.size();
        outcome_->update([&](WindowOutcome& o) {
            o.created = true;
            o.renderer = renderer;
            // An empty list would match as 0 == 0, so it is ruled out first. With 5 images and a
            // count of 4 the gallery also counts as not installed.
            o.gallery_installed = n != 0 && installed == n;
        });
    }

    void frame(ShellContext& ctx) override { window_self_test_frame(*built_.app, ctx, counters_, *outcome_); }

private:
    BuiltApp built_;
    std::shared_ptr<SharedOutcome> outcome_;
    WindowCounters counters_;
};

}  // namespace

int run_window_self_test(std::span<const std::string> args) {
    install_logger();
    const Renderer renderer = resolve_renderer(args);
    const auto start = std::chrono::steady_clock::now();
    const PathList images = resolve_window_self_test_images(self_test_images_path(args));
    // The run goes on without images: the window can still open and draw, and only the steps that
    // need a gallery suffer.
    if (images.empty()) std::cerr << NO_SELF_TEST_IMAGES_MESSAGE;
    std::cerr << fmt::format("Kavelon: self-test окна, рендерер {}, изображений: {}\n", renderer_name(renderer),
                             images.size())
              << std::flush;
    // Held here as well as by the window, so the results outlive the application handed to
    // run_native.
    auto outcome = std::make_shared<SharedOutcome>(!images.empty());
    // Kept until the function returns, so the folder object outlives the window that works in it.
    const auto data = private_data_dir();
    StartupInputs inputs = process_startup_inputs(args);
    if (data) inputs.data_dir = data->path();
    // Sign-in stays off, so the run never touches the user's keyring.
    inputs.secrets = nullptr;

    const auto result = run_native("Kavelon self-test", native_options(renderer, inputs.data_dir),
                                   [&inputs, images, outcome](ShellContext& ctx) -> std::unique_ptr<ShellApp> {
                                       // The application is built inside the callback because it
                                       // needs the live context. Capturing inputs by reference
                                       // holds since they outlive the run_native call.
                                       return std::make_unique<WindowSelfTestApp>(ctx, inputs, images, outcome);
                                   });
    // Measured once, after the window has closed; the steps and the report carry the same figure.
    const std::uint64_t elapsed = elapsed_ms(start, std::chrono::steady_clock::now());
    const std::optional<std::string> loop_error =
        result ? std::nullopt : std::optional<std::string>(result.error().message);
    auto steps = window_steps(outcome->read(), loop_error, images.size(), elapsed);
    return finish_self_test(SelfTestReport::of_this_build(std::move(steps), elapsed), WINDOW_REPORT_STEM);
}

}  // namespace kavelon_desktop
