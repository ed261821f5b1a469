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

namespace {

namespace fs = std::filesystem;
using kavelon_test::Program;
using kavelon_test::Rgb;
using kavelon_test::Screen;

struct Box {
    int x0, y0, x1, y1;  // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The dark theme's button over a window: (36, 70, 110).
bool button_fill(Rgb p) { return std::abs(p.r - 36) <= 3 && std::abs(p.g - 70) <= 3 && std::abs(p.b - 110) <= 3; }

bool light(Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }

// The box of the connected button fill around (x, y), marked as seen.
Box flood(const Screen& s, int x, int y, std::vector<char>& seen) {
    Box box{x, y, x, y};
    std::vector<std::pair<int, int>> todo{{x, y}};
    seen[static_cast<std::size_t>(y * s.width + x)] = 1;
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= s.width || ny >= s.height) continue;
            char& done = seen[static_cast<std::size_t>(ny * s.width + nx)];
            if (done || !button_fill(s.at(nx, ny))) continue;
            done = 1;
            todo.emplace_back(nx, ny);
        }
    }
    return box;
}

// The boxes of connected areas of the toolkit's resting button fill.
std::vector<Box> buttons(const Screen& s) {
    std::vector<char> seen(s.pixels.size(), 0);
    std::vector<Box> boxes;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            if (seen[static_cast<std::size_t>(y * s.width + x)] || !button_fill(s.at(x, y))) continue;
            const Box box = flood(s, x, y, seen);
            if (box.width() >= 12 && box.height() >= 12) boxes.push_back(box);
        }
    }
    return boxes;
}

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

using Finder = std::function<std::optional<Box>(const Screen&)>;

bool same(const Box& a, const Box& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

class FolderWindow : public kavelon_test::ProgramWindow {
protected:
    std::optional<Box> wait_for(Window w, const Finder& found) { return await_screen<Box>(w, found); }

    // What `found` finds in the same place in two pictures in a row: the
    // first frames still move things (the start screen's picture comes in
    // after its first frame).
    std::optional<Box> wait_for_still(Window w, const Finder& found, std::chrono::seconds patience) {
        std::optional<Box> before;
        return await_screen<Box>(
            w,
            [&](const Screen& s) -> std::optional<Box> {
                const auto now = found(s);
                const bool still = now && before && same(*now, *before);
                before = now;
                return still ? now : std::nullopt;
            },
            patience);
    }

    // Clicks what `target` finds until `next` shows. The target is found
    // again before each click, and the pointer stays on it: the toolkit
    // reads its position when the frame starts, which on a loaded machine
    // may come after the button events.
    std::optional<Box> click_until(Window w, const Finder& target, const Finder& next) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (const auto box = wait_for_still(w, target, std::chrono::seconds(10))) click(w, box->cx(), box->cy());
            if (auto found = await_screen<Box>(w, next, std::chrono::seconds(10))) return found;
        }
        return std::nullopt;
    }
};

// The status bar, which only an installed gallery has, shows its text along
// the window's bottom edge.
std::optional<Box> status_bar(const Screen& s) {
    const Box band{0, s.height - 30, s.width - 1, s.height - 4};
    int lit = 0;
    for (int y = band.y0; y < band.y1; ++y) lit += s.count(y, band.x0, band.x1, light);
    if (lit < 40) return std::nullopt;
    return band;
}

// The start screen's big button: the widest box of button fill.
std::optional<Box> open_button(const Screen& s) {
    for (const Box& b : buttons(s)) {
        if (b.width() >= 200 && b.height() >= 40) return b;
    }
    return std::nullopt;
}

// "Select this folder": the second of the browser's bottom row of three.
std::optional<Box> select_button(const Screen& s) {
    auto boxes = buttons(s);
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
        const Window window = await_window();
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(wait_for(window, open_button)) << "no start screen";
        ASSERT_TRUE(click_until(window, open_button, select_button)) << "no folder browser";
        EXPECT_TRUE(click_until(window, select_button, status_bar)) << "no gallery";
        EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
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
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_for(window, status_bar)) << "not reopened";
    const auto shot = Screen::grab(display_, window);
    ASSERT_TRUE(shot);
    EXPECT_FALSE(open_button(*shot));
    EXPECT_EQ(press_until_exit(again, window, XK_q), 0);
}

}  // namespace
