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
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "screen.hpp"

#include <chrono>
#include <cmath>
#include <fstream>

namespace {

using kavelon_preview::PreviewSize;

constexpr std::uint32_t WIDTH = 4000;
constexpr std::uint32_t HEIGHT = 3000;
constexpr int NOTCHES = 3;

// Red grows from left to right, green from top to bottom, blue stays 80:
// any pixel tells where in the frame it came from.
kavelon_image::Rgba8Image gradient() {
    kavelon_image::Rgba8Image image{WIDTH, HEIGHT, std::vector<std::uint8_t>(std::size_t{WIDTH} * HEIGHT * 4)};
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t{y} * WIDTH + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (WIDTH - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (HEIGHT - 1));
            p[2] = 80;
            p[3] = 255;
        }
    }
    return image;
}

using kavelon_test::Rgb;
using kavelon_test::Screen;

struct Seen {
    bool full_tier = false;
    float zoom_before = 0.0f;
    float zoom_after = 0.0f;
    Screen shot;
};

// The application over a one-frame gallery with the viewer open on it: once
// the full tier is on screen, Shift and three wheel notches up over the
// image through XTEST, then a screenshot once the movement has ended.
class ViewerApp final : public kavelon_test::ScriptedApp {
public:
    ViewerApp(Seen& seen, const std::filesystem::path& file) : seen_(seen) {
        kavelon_gallery::GalleryItem item;
        item.id = kavelon_domain::PhotoId("local:frame");
        item.name = "frame.jpg";
        item.media_path = file;
        app_.gallery.gallery = kavelon_gallery::Gallery{};
        app_.gallery.gallery->items.push_back(item);
        app_.chrome.central_view = kavelon_domain::AppState::Gallery;
        app_.viewer.open_index = 0;
    }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        const auto [width, height] = ctx.window_size();
        if (stage_ == 0 && full_tier()) {
            seen_.full_tier = true;
            seen_.zoom_before = app_.viewer.zoom;
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            XWarpPointer(d, None, w, 0, 0, 0, 0, width / 2, height / 2);
            XFlush(d);
            stage_ = 1;
        } else if (stage_ == 1 && ctx.input().pointer) {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), True, 0);
            for (int i = 0; i < NOTCHES; ++i) {
                XTestFakeButtonEvent(d, 4, True, 0);
                XTestFakeButtonEvent(d, 4, False, 0);
            }
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, 0);
            XFlush(d);
            stage_ = 2;
        } else if (stage_ == 2 && app_.viewer.zoom != seen_.zoom_before && !ctx.input().scrolling) {
            stage_ = 3;  // one more frame drawn at the new zoom, then the picture
        } else if (stage_ == 3) {
            seen_.zoom_after = app_.viewer.zoom;
            seen_.shot = Screen::grab(d, w).value_or(Screen{});
            ctx.request_close();
            return;
        }
        next_frame(ctx);
    }

private:
    bool full_tier() const {
        const auto it = app_.viewer.preview_tiers.find(kavelon_domain::PhotoId("local:frame"));
        return it != app_.viewer.preview_tiers.end() && it->second == PreviewSize::Full;
    }

    Seen& seen_;
    int stage_ = 0;
};

TEST(ViewerWindow, ShiftWheelZoomsALargeFrameThatFillsTheScreen) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    kavelon_base::TempDir dir;
    const auto file = dir.path() / "frame.jpg";
    {
        const auto bytes = kavelon_preview::loader::encode_preview(gradient(), kavelon_preview::ENCODING_JPEG_HIGH);
        ASSERT_TRUE(bytes);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
    }
    Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<ViewerApp>(seen, file); });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(seen.full_tier) << "the full tier never arrived";
    EXPECT_FLOAT_EQ(seen.zoom_before, 1.0f);
    // Each notch is a line of 40 points: exp(40 / 200) per notch.
    EXPECT_NEAR(seen.zoom_after, std::exp(NOTCHES * 40.0f / 200.0f), 1e-4f);

    const Screen& shot = seen.shot;
    ASSERT_GT(shot.width, 0);
    const int cx = shot.width / 2;
    const int cy = shot.height / 2;
    // The middle of the frame lies in the middle of the window.
    const Rgb centre = shot.at(cx, cy);
    EXPECT_NEAR(centre.r, 128, 24);
    EXPECT_NEAR(centre.g, 128, 24);
    EXPECT_NEAR(centre.b, 80, 24);
    // Zoomed in, the frame covers the whole width: red still grows across
    // the window, and no edge of the frame shows at the sides.
    const Rgb left = shot.at(20, cy);
    const Rgb right = shot.at(shot.width - 20, cy);
    EXPECT_GT(left.r, 30);
    EXPECT_LT(right.r, 225);
    EXPECT_LT(left.r + 60, centre.r);
    EXPECT_GT(right.r, centre.r + 60);
    EXPECT_NEAR(left.b, 80, 24);
    EXPECT_NEAR(right.b, 80, 24);
}

}  // namespace
