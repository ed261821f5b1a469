// The real program opens its stored last folder of 60 generated images in
// a private X server. Its screen is read back until the thumbnails are
// drawn: each image is one flat colour, so each thumbnail can be found and
// the cells' order checked on screen. A click makes a cell active, whose
// translucent fill must blend as a premultiplied colour.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <array>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "xvfb.hpp"

// After every other header: Xlib defines plain words as macros.
#include "program.hpp"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// The folder, its files a minute apart in name order on one day.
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
        image_ = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                           AllPlanes, ZPixmap);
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

    int origin_x = 0;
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

class GridWindow : public kavelon_test::ProgramDisplay {
protected:
    void SetUp() override {
        ProgramDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = make_folder(dir_.path());
        auto store = kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        ASSERT_TRUE(store);
        ASSERT_TRUE((*store)->set_setting("last_folder", folder_.string()));
        ASSERT_TRUE((*store)->set_setting("welcome_acknowledged", "1"));
        ASSERT_TRUE((*store)->set_setting("changelog_seen_version", "1.507.0"));
        // Flat images all look alike: no series, so no series tint either.
        ASSERT_TRUE((*store)->set_setting("similarity", kavelon_settings::SimilaritySetting::encode(std::nullopt)));
    }
    // Reads the screen until `done` says yes, at most `limit`.
    template <class Done>
    bool watch(Window w, std::chrono::seconds limit, Done done) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            Screen screen(display_, w);
            if (screen.ok() && done(screen)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    void click(const Screen& s, int x, int y) {
        XTestFakeMotionEvent(display_, -1, s.origin_x + x, s.origin_y + y, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(display_, 1, True, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
    }

    kavelon_base::TempDir dir_;
    fs::path folder_;
};

TEST_F(GridWindow, OpensTheFolderAndDrawsItsThumbnailsInOrder) {
    kavelon_test::Program program(*xvfb_->display(), dir_ / "data", dir_.path());
    ASSERT_TRUE(program.started());
    const Window window = kavelon_test::wait_for_program_window(display_, std::chrono::seconds(60));
    ASSERT_NE(window, 0u) << "the window did not appear";
    // The toolkit reads the pointer of a focused window only, and no window
    // manager gives focus here.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);

    // The first rows of cells, each with its own thumbnail.
    constexpr int FIRST = 8;
    std::vector<Box> boxes;
    const bool drawn = watch(window, std::chrono::seconds(90), [&](const Screen& s) {
        boxes = find_all(s, FIRST);
        return std::all_of(boxes.begin(), boxes.end(), [](const Box& b) { return b.pixels > 500; });
    });
       ASSERT_TRUE(drawn) << "the first thumbnails were not drawn";

    {
        Screen screen(display_, window);
        std::set<int> colours;
        for (int y = 0; y < screen.height(); y += 7) {
            for (int x = 0; x < screen.width(); x += 7) {
                const Rgb p = screen.at(x, y);
                colours.insert(p.r << 16 | p.g << 8 | p.b);
            }
        }
        EXPECT_GT(colours.size(), 20u) << "the screen is not one colour";
    }

    // Fitted 4:3 into the tile's thumbnail area, left to right, then the next row.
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

    // The cell's corner below its thumbnail, inside the fill, away from the stroke.
    auto corner = [](const Box& b) { return std::pair{b.left - 8 + 180 - 10, b.top - 6 + 231 - 10}; };
    Rgb plain;
    {
        Screen screen(display_, window);
        const auto [x, y] = corner(boxes[1]);
        plain = screen.at(x, y);
        click(screen, (boxes[1].left + boxes[1].right) / 2, (boxes[1].top + boxes[1].bottom) / 2);

    }
    // Active: (30, 55, 75, 28) premultiplied over the cell's own colour.
    const Rgb wanted{30 + plain.r * 227 / 255, 55 + plain.g * 227 / 255, 75 + plain.b * 227 / 255};
    Rgb seen;
    const bool filled = watch(window, std::chrono::seconds(20), [&](const Screen& s) {
        const auto [x, y] = corner(boxes[1]);
        seen = s.at(x, y);
        return near(seen, wanted, 3);
    });
    EXPECT_TRUE(filled) << "active fill " << seen.r << "," << seen.g << "," << seen.b << " wanted " << wanted.r << ","
                        << wanted.g << "," << wanted.b << " over " << plain.r << "," << plain.g << "," << plain.b;

    // Quits on its exit key: no sanitizer found anything on the way.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto send = [&](KeySym sym, bool down) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        send(XK_Control_L, true);
        send(XK_q, true);
        send(XK_q, false);
        send(XK_Control_L, false);
        if (const auto status = program.wait(std::chrono::seconds(3))) {
            EXPECT_EQ(*status, 0);
            return;
        }
    }
    ADD_FAILURE() << "the program did not quit";
}

}  // namespace
