#pragma once
// Finding the toolkit's buttons on pictures of the real program's window,
// clicking them until what comes next shows, and a folder of small photos
// for it to open.

#include <algorithm>
#include <fstream>
#include <functional>

#include "../../kavelon-image/tests/support/image_builders.hpp"

// After every other header: Xlib defines plain words as macros.
#include "program.hpp"

namespace kavelon_test {

namespace fs = std::filesystem;

struct Box {
    int x0, y0, x1, y1;  // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The dark theme's button over a window: (36, 70, 110).
inline bool button_fill(Rgb p) { return std::abs(p.r - 36) <= 3 && std::abs(p.g - 70) <= 3 && std::abs(p.b - 110) <= 3; }

inline bool light(Rgb p) { return p.r > 180 && p.g > 180 && p.b > 180; }

// The box of the connected button fill around (x, y), marked as seen.
inline Box flood(const Screen& s, int x, int y, std::vector<char>& seen) {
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
inline std::vector<Box> buttons(const Screen& s) {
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
inline fs::path make_photos(const fs::path& folder) {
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

inline bool same(const Box& a, const Box& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }

class BrowserDrivenWindow : public ProgramWindow {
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
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (const auto box = wait_for_still(w, target, std::chrono::seconds(20))) click(w, box->cx(), box->cy());
            if (auto found = await_screen<Box>(w, next, std::chrono::seconds(20))) return found;
        }
        return std::nullopt;
    }
};

// "Select this folder": the second of the browser's bottom row of three.
inline std::optional<Box> select_button(const Screen& s) {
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

// The start screen's big button: the widest box of button fill.
inline std::optional<Box> open_button(const Screen& s) {
    for (const Box& b : buttons(s)) {
        if (b.width() >= 200 && b.height() >= 40) return b;
    }
    return std::nullopt;
}

}  // namespace kavelon_test
