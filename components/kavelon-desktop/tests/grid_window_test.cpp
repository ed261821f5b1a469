// The application in a real window of a private X server loads a folder of
// 60 generated images as opening a folder does. Its window is read back
// until the thumbnails are drawn: each image is one flat colour, so each
// thumbnail can be found and the cells' order checked on screen. A click
// makes a cell active, whose translucent fill must blend as a premultiplied
// colour.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <array>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_preview/load_session.hpp"
#include "scripted_app.hpp"
#include "xvfb.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;

constexpr int IMAGES = 60;
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The first twelve far apart from each other and from the interface's
// greys; the rest repeat them.
Rgb colour_of(int i) {
    static constexpr std::array<Rgb, 12> COLOURS{{{230, 40, 40}, {40, 200, 60}, {50, 80, 230}, {230, 200, 30},
                                                  {200, 50, 200}, {40, 210, 210}, {130, 20, 20}, {20, 110, 30},
                                                  {20, 30, 120}, {250, 140, 0}, {110, 20, 110}, {160, 230, 120}}};
    return COLOURS[static_cast<std::size_t>(i % 12)];
}

void write_jpeg(const fs::path& path, Rgb c) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(WIDTH * HEIGHT * 3));
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        rgb[p] = static_cast<unsigned char>(c.r);
        rgb[p + 1] = static_cast<unsigned char>(c.g);
        rgb[p + 2] = static_cast<unsigned char>(c.b);
    }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, rgb.data(), WIDTH, 0, HEIGHT, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0), 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
    tjFree(out);
    tjDestroy(handle);
}

// The folder, written in name order; where the file system keeps no birth
// times, their modification times a minute apart keep that order.
fs::path make_folder(const fs::path& dir) {
    const fs::path folder = dir / "photos";
    fs::create_directories(folder);
    const auto day = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (int i = 0; i < IMAGES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%02d.jpg", i);
        write_jpeg(folder / name, colour_of(i));
        fs::last_write_time(folder / name, day + std::chrono::minutes(i));
    }
    return folder;
}

class Screen {
public:
    Screen(Display* d, Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        origin_x = x;
        origin_y = y;
        image_ = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                           ZPixmap);
    }
    ~Screen() {
        if (image_) XDestroyImage(image_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return image_ != nullptr; }
    int width() const { return image_->width; }
    int height() const { return image_->height; }
    Rgb at(int x, int y) const {
        const unsigned long p = XGetPixel(image_, x, y);
        return {static_cast<int>((p & image_->red_mask) >> 16), static_cast<int>((p & image_->green_mask) >> 8),
                static_cast<int>(p & image_->blue_mask)};
    }

    int origin_x = 0;  // of the window on the root
    int origin_y = 0;

private:
    XImage* image_ = nullptr;
};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Where each colour first shows on screen (its repeats further down are
// left out), every second pixel looked at.
std::vector<Box> find_all(const Screen& s, int count) {
    std::vector<Box> boxes(static_cast<std::size_t>(count));
    for (int y = 0; y < s.height(); y += 2) {
        for (int x = 0; x < s.width(); x += 2) {
            const Rgb p = s.at(x, y);
            for (int i = 0; i < count; ++i) {
                if (!near(p, colour_of(i), 6)) continue;
                Box& b = boxes[static_cast<std::size_t>(i)];
                if (b.pixels > 0 && y > b.top + 180) break;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                ++b.pixels;
                break;
            }
        }
    }
    return boxes;
}

constexpr int FIRST = 8;  // the first rows of cells, each with its own thumbnail

// The cell's corner below its thumbnail, inside the fill, away from the stroke.
std::pair<int, int> corner(const Box& b) { return {b.left - 8 + 180 - 10, b.top - 6 + 231 - 10}; }

struct Seen {
    bool drawn = false;
    std::size_t colours = 0;
    std::vector<Box> boxes;
    Rgb plain;                           // the corner of the second cell before the click
    std::optional<Rgb> active;           // the same corner once the cell is active
    std::optional<std::size_t> clicked;  // the active frame after the click
};

// Reads the window after the frames it drew and clicks the second cell
// through XTEST, held for a few frames as a person holds a click.
class GridApp final : public kavelon_test::ScriptedApp {
public:
    GridApp(Seen& seen, const std::filesystem::path& folder, kavelon_desktop::ShellContext& ctx)
        : seen_(seen) {
        // Flat images all look alike: no series, so no series tint either.
        app_.gallery.similarity = std::nullopt;
        app_.gallery.source = kavelon_domain::LocalSource{kavelon_domain::source::display_path(folder)};
        app_.gallery.loading = true;
        app_.chrome.central_view = kavelon_domain::AppState::Gallery;
        app_.gallery.load_session = kavelon_preview::loader::spawn_load(folder, folder, app_.gallery.sort,
                                                                        ctx.repainter(), {});
    }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        // The toolkit reads the pointer of a focused window only, and no
        // window manager gives focus here.
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        ++frames_;
        if (stage_ == 0 && frames_ % 5 == 0) look(d, w);
        if (stage_ == 1) click(d);
        if (stage_ == 2) watch_fill(d, w);
        if (stage_ == 3) {
            ctx.request_close();
            return;
        }
        next_frame(ctx);
    }

private:
    void look(Display* d, Window w) {
        const Screen s(d, w);
        if (!s.ok()) return;
        seen_.boxes = find_all(s, FIRST);
        if (!std::all_of(seen_.boxes.begin(), seen_.boxes.end(), [](const Box& b) { return b.pixels > 500; })) return;
        seen_.drawn = true;
        std::set<int> colours;
        for (int y = 0; y < s.height(); y += 7) {
            for (int x = 0; x < s.width(); x += 7) {
                const Rgb p = s.at(x, y);
                colours.insert(p.r << 16 | p.g << 8 | p.b);
            }
        }
        seen_.colours = colours.size();
        const auto [x, y] = corner(seen_.boxes[1]);
        seen_.plain = s.at(x, y);
        const Box& b = seen_.boxes[1];
        XTestFakeMotionEvent(d, -1, s.origin_x + (b.left + b.right) / 2, s.origin_y + (b.top + b.bottom) / 2, 0);
        XFlush(d);
        stage_ = 1;
        step_ = frames_;
    }
    void click(Display* d) {
        if (frames_ == step_ + 3) XTestFakeButtonEvent(d, 1, True, 0);
        if (frames_ == step_ + 6) XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        if (frames_ > step_ + 6) {
            stage_ = 2;
            step_ = frames_;
        }
    }
    void watch_fill(Display* d, Window w) {
        if (frames_ < step_ + 3) return;
        const Screen s(d, w);
        if (!s.ok()) return;
        const auto [x, y] = corner(seen_.boxes[1]);
        seen_.active = s.at(x, y);
        seen_.clicked = app_.selection.active;
        if (seen_.clicked || frames_ > step_ + 60) stage_ = 3;
    }

    Seen& seen_;
    int stage_ = 0;
    int frames_ = 0;
    int step_ = 0;
};

TEST(GridWindow, LoadsAFolderAndDrawsItsThumbnailsInOrder) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    kavelon_base::TempDir dir;
    const fs::path folder = make_folder(dir.path());
    Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext& ctx) { return std::make_unique<GridApp>(seen, folder, ctx); });
    // The dropped load winds down on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(seen.drawn) << "the first thumbnails were not drawn";
    EXPECT_GT(seen.colours, 20u) << "the window is not one colour";

    // Fitted 4:3 into the tile's thumbnail area, left to right, then the next row.
    const auto& boxes = seen.boxes;
    for (const Box& b : boxes) {
        EXPECT_NEAR(b.width(), 164, 4);
        EXPECT_NEAR(b.height(), 123, 4);
    }
    int columns = 1;
    while (columns < FIRST && std::abs(boxes[static_cast<std::size_t>(columns)].top - boxes[0].top) <= 2) ++columns;
    ASSERT_GE(columns, 2) << "one row holds several cells";
    for (int i = 1; i < columns; ++i) {
        EXPECT_NEAR(boxes[static_cast<std::size_t>(i)].left - boxes[static_cast<std::size_t>(i - 1)].left, 188, 4) << i;
    }
    if (columns < FIRST) {
        const Box& below = boxes[static_cast<std::size_t>(columns)];
        EXPECT_NEAR(below.left, boxes[0].left, 2) << "the next row starts under the first";
        EXPECT_NEAR(below.top - boxes[0].top, 235, 4);
    }

    ASSERT_EQ(seen.clicked, std::optional<std::size_t>(1)) << "the click did not make the second frame active";
    // Active: (30, 55, 75, 28) premultiplied over the cell's own colour.
    const Rgb& plain = seen.plain;
    const Rgb wanted{30 + plain.r * 227 / 255, 55 + plain.g * 227 / 255, 75 + plain.b * 227 / 255};
    ASSERT_TRUE(seen.active);
    EXPECT_TRUE(near(*seen.active, wanted, 3))
        << "active fill " << seen.active->r << "," << seen.active->g << "," << seen.active->b << " wanted " << wanted.r
        << "," << wanted.g << "," << wanted.b << " over " << plain.r << "," << plain.g << "," << plain.b;
}

}  // namespace
