// The gallery's keys in the real window: presses sent through XTEST move
// the active frame, select it and jump to the end, each through the key
// map, the bindings and the gallery's key steps.

#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_preview/encode.hpp"
#include "scripted_app.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kavelon_app::KavelonApp;

// Writes a flat grey JPEG of 64 by 48 pixels. It returns void because ASSERT_TRUE leaves the
// function with a bare return.
void write_frame(const std::filesystem::path& file) {
    kavelon_image::Rgba8Image image{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 128)};
    const auto bytes = kavelon_preview::loader::encode_preview(image, kavelon_preview::ENCODING_JPEG_HIGH);
    ASSERT_TRUE(bytes);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// One key and the state that proves it acted. That state must not hold before the press, or the
// step would pass without the key having done anything.
struct Press {
    const char* name;
    KeySym key;
    std::function<bool(const KavelonApp&)> done;
};

// Sends one press, waits until the application shows its effect, then the
// next; gives up after a while and says how far it got.
class KeysApp final : public kavelon_desktop::ShellApp {
public:
    // The results go into the test's own variables, which outlive the application and can be read
    // after the window has closed.
    KeysApp(std::size_t& frames, std::string& reached, const std::filesystem::path& folder, std::vector<Press> presses)
        : reached_(reached), presses_(std::move(presses)) {
        // The scan finishes before the first frame, so the first press meets a full gallery. A
        // failed scan counts as 0 frames, which the test rejects.
        frames = app_.scan_folder_sync(folder).value_or(0);
        app_.chrome.central_view = kavelon_domain::AppState::Gallery;
    }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        // While a press is pending, next_ is a valid index: sent_ is cleared whenever next_
        // advances, and after the last press the frame returns before sending again.
        if (sent_ && presses_[next_].done(app_)) {
            reached_ = presses_[next_].name;
            sent_ = false;
            ++next_;
        }
        // The time limit covers the whole script from construction, not a single press.
        if (next_ == presses_.size() || Clock::now() - started_ > kavelon_test::kScriptPatience) {
            ctx.request_close();
            return;
        }
        // One press is under way at a time, so an effect can be put down to its key.
        if (!sent_) send(ctx, presses_[next_].key);
        // Keeps frames coming while the script waits, even when no input arrives.
        ctx.repainter()->request_repaint();
    }

private:
    void send(kavelon_desktop::ShellContext& ctx, KeySym key) {
        Display* d = glfwGetX11Display();
        // Key events go to the focused window, so focus is set before each press.
        XSetInputFocus(d, glfwGetX11Window(ctx.native_window()), RevertToParent, CurrentTime);
        // XTEST takes keycodes, hence the conversion from the symbol. The release follows at once,
        // so the key does not repeat.
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
        // Xlib buffers requests; without the flush the press could stay in this process.
        XFlush(d);
        sent_ = true;
    }

    std::string& reached_;
    std::vector<Press> presses_;
    std::size_t next_ = 0;
    bool sent_ = false;
    // The lookup given to the application finds no value for any name.
    KavelonApp app_{[](const char*) -> std::optional<std::string> { return std::nullopt; }};
    Clock::time_point started_ = Clock::now();
};

// False as well when no frame is active, since an empty optional equals no index.
bool active_is(const KavelonApp& app, std::size_t index) { return app.selection.active == index; }

TEST(GalleryKeysWindow, ArrowsSpaceAndEndActOnTheGallery) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    kavelon_base::TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) write_frame(dir.path() / name);
    // The steps build on each other: the active frame goes from none to 0, then to 1, which space
    // selects, then to 3, the last of four. Escape must clear both the active frame and the
    // selection.
    std::vector<Press> presses = {
        {"right starts at the first", XK_Right, [](const KavelonApp& a) { return active_is(a, 0); }},
        {"right moves on", XK_Right, [](const KavelonApp& a) { return active_is(a, 1); }},
        {"space selects the active frame", XK_space,
         [](const KavelonApp& a) { return a.selection.comparison.contains(a.gallery.gallery->items[1].id); }},
        {"end jumps to the last", XK_End, [](const KavelonApp& a) { return active_is(a, 3); }},
        {"escape clears", XK_Escape,
         [](const KavelonApp& a) { return !a.selection.active && a.selection.comparison.empty(); }},
    };
    std::size_t frames = 0;
    std::string reached = "nothing";
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<KeysApp>(frames, reached, dir.path(), presses); });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(frames, 4u);
    // After a timeout this names the last step that worked, or "nothing" if the first press had no
    // effect.
    EXPECT_EQ(reached, "escape clears") << "the last press that acted";
}

}  // namespace
