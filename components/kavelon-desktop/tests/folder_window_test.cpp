// The real program opens a folder of photos through its own folder browser,
// driven by pointer clicks found on screenshots, and reopens it at the next
// start.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "../../kavelon-image/tests/support/image_builders.hpp"
#include "kavelon_settings/recent_sources.hpp"

// After every other header: Xlib defines plain words as macros.
#include "program.hpp"
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using kavelon_test::Clock;
using kavelon_test::Program;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Box {
    int x0, y0, x1, y1;  // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// One capture of the program's window.
class Screenshot {
public:
    Screenshot(Display* d, Window w) {
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
        width_ = attrs.width;
        height_ = attrs.height;
        XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                  AllPlanes, ZPixmap);
        pixels_.resize(static_cast<std::size_t>(width_ * height_));
        for (int y = 0; image && y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                pixels_[static_cast<std::size_t>(y * width_ + x)] = {static_cast<int>((p >> 16) & 255),
                                                                     static_cast<int>((p >> 8) & 255),
                                                                     static_cast<int>(p & 255)};
            }
        }
        if (image) XDestroyImage(image);
    }
    const Rgb& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The boxes of connected areas of the toolkit's resting button fill.
    std::vector<Box> buttons() const {
        std::vector<char> seen(pixels_.size(), 0);
        std::vector<Box> boxes;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (seen[static_cast<std::size_t>(y * width_ + x)] || !button_fill(at(x, y))) continue;
                Box box{x, y, x, y};
                flood(x, y, seen, box);
                if (box.width() >= 12 && box.height() >= 12) boxes.push_back(box);
            }
        }
        return boxes;
    }

    // Pixels of light text in a rectangle.
    int light_pixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
                const Rgb& p = at(x, y);
                n += p.r > 180 && p.g > 180 && p.b > 180;
            }
        }
        return n;
    }

private:
    // The dark theme's button over a window: (36, 70, 110).
    static bool button_fill(const Rgb& p) {
        return std::abs(p.r - 36) <= 3 && std::abs(p.g - 70) <= 3 && std::abs(p.b - 110) <= 3;
    }
    void flood(int x, int y, std::vector<char>& seen, Box& box) const {
        std::vector<std::pair<int, int>> todo{{x, y}};
        seen[static_cast<std::size_t>(y * width_ + x)] = 1;
        while (!todo.empty()) {
            const auto [px, py] = todo.back();
            todo.pop_back();
            box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = px + dx, ny = py + dy;
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
                char& s = seen[static_cast<std::size_t>(ny * width_ + nx)];
                if (s || !button_fill(at(nx, ny))) continue;
                s = 1;
                todo.emplace_back(nx, ny);
            }
        }
    }

    int width_ = 0, height_ = 0;
    std::vector<Rgb> pixels_;
};

// Six small JPEGs of distinct colours, and a subfolder for the tree.
fs::path make_photos(const fs::path& folder) {
    fs::create_directories(folder / "day two");
    for (int i = 0; i < 6; ++i) {
        kavelon_test::Bytes rgb(64 * 48 * 3);
        for (std::size_t p = 0; p < rgb.size(); p += 3) {
            rgb[p] = static_cast<std::uint8_t>(40 * i);
            rgb[p + 1] = static_cast<std::uint8_t>(255 - 40 * i);
            rgb[p + 2] = static_cast<std::uint8_t>(p % 256);
        }
        const auto jpeg = kavelon_test::encode_jpeg(rgb, 64, 48);
        std::ofstream out(folder / ("IMG_000" + std::to_string(i) + ".jpg"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    return folder;
}

class FolderWindow : public kavelon_test::ProgramTest {
protected:
    // Screenshots until `found` gives a box, for at most a minute.
    std::optional<Box> wait_for(Window w, const std::function<std::optional<Box>(const Screenshot&)>& found) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (auto box = found(Screenshot(display_, w))) return box;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return std::nullopt;
    }

    void click(Window w, int x, int y) {
        int root_x = 0, root_y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display_, -1, root_x, root_y, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(display_, 1, True, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
    }

    // The status bar, which only an installed gallery has, shows its text
    // along the window's bottom edge.
    std::optional<Box> status_bar(const Screenshot& s) {
        const Box band{0, s.height() - 30, s.width() - 1, s.height() - 4};
        if (s.light_pixels(band.x0, band.y0, band.x1, band.y1) < 40) return std::nullopt;
        return band;
    }
};

// The start screen's big button: the widest box of button fill.
std::optional<Box> open_button(const Screenshot& s) {
    for (const Box& b : s.buttons()) {
        if (b.width() >= 200 && b.height() >= 40) return b;
    }
    return std::nullopt;
}

// "Select this folder": the second of the browser's bottom row of three.
std::optional<Box> select_button(const Screenshot& s) {
    auto boxes = s.buttons();
    if (boxes.empty()) return std::nullopt;
    const int bottom = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
                           return a.cy() < b.cy();
                       })->cy();
    std::erase_if(boxes, [&](const Box& b) { return std::abs(b.cy() - bottom) > 3 || b.height() > 40; });
    if (boxes.size() != 3) return std::nullopt;
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
    return boxes[1];
}

TEST_F(FolderWindow, OpensAFolderThroughTheBrowserAndReopensItAtTheNextStart) {
    // The browser starts in the home folder: the photos themselves.
    const fs::path photos = make_photos(dir_ / "photos");
    {
        Program program(*xvfb_->display(), dir_ / "data", photos);
        ASSERT_TRUE(program.started());
        const Window window = kavelon_test::wait_for_window(display_);
        ASSERT_NE(window, 0u) << "the window did not appear";
        const auto open = wait_for(window, open_button);
        ASSERT_TRUE(open) << "no start screen";
        click(window, open->cx(), open->cy());
        const auto select = wait_for(window, select_button);
        ASSERT_TRUE(select) << "no folder browser";
        click(window, select->cx(), select->cy());
        EXPECT_TRUE(wait_for(window, [&](const Screenshot& s) { return status_bar(s); })) << "no gallery";
        EXPECT_EQ(kavelon_test::press_until_exit(display_, window, program, XK_q), 0);
    }
    EXPECT_EQ(setting("last_folder"), photos.string());
    EXPECT_EQ(setting("local_root"), fs::canonical(photos).string());
    const auto recent = kavelon_settings::RecentFoldersSetting::decode(setting("recent_folders").value_or(""));
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 1u);
    EXPECT_EQ(recent->front().path, fs::canonical(photos).string());

    // No input at all: the first frame reopens the folder.
    Program again(*xvfb_->display(), dir_ / "data", dir_.path());
    ASSERT_TRUE(again.started());
    const Window window = kavelon_test::wait_for_window(display_);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_for(window, [&](const Screenshot& s) { return status_bar(s); })) << "not reopened";
    EXPECT_FALSE(open_button(Screenshot(display_, window)));
    EXPECT_EQ(kavelon_test::press_until_exit(display_, window, again, XK_q), 0);
}

}  // namespace
