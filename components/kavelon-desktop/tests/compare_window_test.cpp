/*
 * Runs the application in a real window over two single-colour JPEGs, opens the comparison with a
 * synthetic Enter and checks the colour drawn in each half. The scripted app advances a stage
 * counter from its frame callback: send the key, wait for the view, wait for both renders, let
 * some frames pass, read the pixels, close. What it sees goes into a record owned by the test,
 * which asserts on it after the window loop has returned and the render worker has let go of its
 * decoder.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_edit/render/engine.hpp"
#include "kavelon_preview/encode.hpp"
#include "scripted_app.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The two colours differ by 170 in both red and blue, far beyond the tolerance of 24, so swapped
// halves cannot pass.
constexpr Rgb RED{210, 40, 40};
constexpr Rgb BLUE{40, 60, 210};

// Returns nothing because ASSERT_TRUE needs a void function; a fatal failure leaves this helper,
// not the calling test.
void write_frame(const std::filesystem::path& file, Rgb colour) {
    kavelon_image::Rgba8Image image{640, 480, std::vector<std::uint8_t>(640 * 480 * 4)};
    // Four bytes a pixel, so i steps over whole pixels: 640 × 480 × 4 = 1228800 bytes, the last
    // pixel starting at 1228796.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = static_cast<std::uint8_t>(colour.r);
        image.pixels[i + 1] = static_cast<std::uint8_t>(colour.g);
        image.pixels[i + 2] = static_cast<std::uint8_t>(colour.b);
        image.pixels[i + 3] = 255;
    }
    const auto bytes = kavelon_preview::loader::encode_preview(image, kavelon_preview::ENCODING_JPEG_HIGH);
    ASSERT_TRUE(bytes);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// Reads one pixel from the X server, taking red from bits 16 to 23, green from 8 to 15 and blue
// from 0 to 7: 0xD22828 gives 210, 40, 40. A failed read gives -1 in each channel, which is more
// than 24 away from each value expected here, so it fails the colour check.
Rgb pixel(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    const unsigned long px = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff)};
}

// Owned by the test and written by the app through a reference, since the app object belongs to
// the window loop and the results are needed after it. The defaults describe a run that got
// nowhere, so a stage never reached shows up as a failed check.
struct Seen {
    std::size_t gallery = 0;
    bool opened = false;
    std::size_t frames = 0;
    bool both_rendered = false;
    Rgb left, right;
};

// The application over a folder of two frames, both in the comparison set:
// Enter through XTEST opens the comparison; once both frames are rendered
// and drawn, the window is read back at the middle of each half.
class CompareApp final : public kavelon_test::ScriptedApp {
public:
    // The token moves into the decoder's closure and lives as long as the last copy of that
    // closure. The folder is scanned before the selection is filled, because the comparison set
    // takes the ids of the scanned items.
    CompareApp(Seen& seen, const std::filesystem::path& folder, std::shared_ptr<int> worker_token)
        : seen_(seen) {
        // The render worker holds the decoder, so the token tells when it ended.
        app_.compare.decode = [token = std::move(worker_token)](const std::filesystem::path& path) {
            return kavelon_edit::render::decode_preview(path);
        };
        const auto count = app_.scan_folder_sync(folder);
        // A failed scan is recorded as 0, which the test's check for 2 items reports.
        seen_.gallery = count.value_or(0);
        for (const auto& item : app_.gallery.gallery->items) (void)app_.selection.comparison.add(item.id);
        app_.chrome.central_view = kavelon_domain::AppState::Gallery;
    }
    // The app draws first in each frame, so every stage below judges the state that this frame's
    // ui call left behind. A stage that is not yet satisfied changes nothing and is tried again in
    // the next frame.
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        if (stage_ == 0) {
            // XTEST keys go to the window that has the focus, so it is set before the key is sent.
            // The flush pushes the buffered requests out to the server; the key comes back as an
            // ordinary event, hence the separate stage that waits for it.
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, 0);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, 0);
            XFlush(d);
            stage_ = 1;
        } else if (stage_ == 1) {
            open_on_the_key(ctx);
        } else if (stage_ == 2 && rendered()) {
            seen_.both_rendered = true;
            stage_ = 3;  // one more frame draws the rendered pictures
        } else if (stage_ == 3 && ++drawn_ > 2) {
            // The counter moves only in stage 3, so the pixels are read in the third frame of that
            // stage. A window 1200 wide is sampled at x = 300 and x = 900, the middle of each
            // half.
            const auto [width, height] = ctx.window_size();
            seen_.left = pixel(d, w, width / 4, height / 2);
            seen_.right = pixel(d, w, width * 3 / 4, height / 2);
            seen_.frames = app_.compare.open->entries.size();
            ctx.request_close();
            return;
        }
        next_frame(ctx);
    }

private:
    // The gallery's compare key; the gallery's own key step opens it too
    // once it reads that key.
    void open_on_the_key(kavelon_desktop::ShellContext& ctx) {
        // The view is checked together with the key, so a comparison that the ui call has already
        // opened in this frame is not started a second time.
        const bool pressed = app_.chrome.key_bindings.pressed(kavelon_settings::Action::GalleryCompare, ctx.input().keys());
        if (pressed && app_.chrome.central_view != kavelon_domain::AppState::Comparing) app_.start_comparison(ctx);
        if (app_.chrome.central_view != kavelon_domain::AppState::Comparing) return;
        seen_.opened = true;
        stage_ = 2;
    }
    // Each entry needs a recorded recipe and a texture of its own before the pixels are worth
    // reading. A comparison with no entries would also pass here; the test's check for 2 frames
    // catches that case.
    bool rendered() const {
        if (!app_.compare.open) return false;
        for (const auto& entry : app_.compare.open->entries) {
            if (!entry.rendered_recipe || !entry.texture || !entry.texture->is_owned()) return false;
        }
        return true;
    }

    Seen& seen_;
    int stage_ = 0;
    int drawn_ = 0;
};

// JPEG is lossy, so each channel may be off by 24: a wanted 210 accepts 186 to 234.
void expect_near(Rgb got, Rgb want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 24) << where;
    EXPECT_NEAR(got.g, want.g, 24) << where;
    EXPECT_NEAR(got.b, want.b, 24) << where;
}

TEST(CompareWindow, EnterOpensAComparisonOfTwoFramesAndBothCellsAreDrawn) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    kavelon_base::TempDir dir;
    write_frame(dir.path() / "1-red.jpg", RED);
    write_frame(dir.path() / "2-blue.jpg", BLUE);
    Seen seen;
    auto token = std::make_shared<int>(0);
    // A weak pointer watches the token without keeping it alive. The strong one is moved into the
    // app, so the pointer expires once the last decoder copy is destroyed.
    const std::weak_ptr<int> worker = token;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<CompareApp>(seen, dir.path(), std::move(token)); });
    // The worker ends on its own once the view is gone; the process must not
    // end while its thread still winds down.
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    while (!worker.expired() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // An expired token only says that the decoder is gone; the pause gives the thread that held it
    // time to return.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The result is checked after the wait, since a failed ASSERT returns at once and would
    // otherwise skip it. The checks follow the order of the stages, so the first failure names the
    // step that was not reached.
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(seen.gallery, 2u);
    ASSERT_TRUE(seen.opened) << "Enter did not open the comparison";
    ASSERT_TRUE(seen.both_rendered) << "the frames were never rendered";
    EXPECT_EQ(seen.frames, 2u);
    // The gallery sorts by name: red on the left, blue on the right.
    expect_near(seen.left, RED, "left cell");
    expect_near(seen.right, BLUE, "right cell");
}

}  // namespace
