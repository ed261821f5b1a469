#pragma once
// Pictures of a window taken through Xlib and the simple measures the
// window tests read from them: runs of text pixels along rows or columns,
// and rows of a colour. Include after every other header (Xlib).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kavelon_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    int luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

struct Span {
    int from = 0;  // first
    int to = 0;    // last, inclusive
    int middle() const { return (from + to) / 2; }
    int length() const { return to - from + 1; }
};

class Screen {
public:
    static std::optional<Screen> grab(Display* d, Window w) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(d, w, &attrs)) return std::nullopt;
        XImage* image = XGetImage(d, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        Screen s;
        s.width = attrs.width;
        s.height = attrs.height;
        s.pixels.resize(static_cast<std::size_t>(s.width) * s.height);
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                s.pixels[static_cast<std::size_t>(y) * s.width + x] = {static_cast<int>((p >> 16) & 255),
                                                                         static_cast<int>((p >> 8) & 255),
                                                                         static_cast<int>(p & 255)};
            }
        }
        XDestroyImage(image);
        return s;
    }

    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    // Columns of x0..x1 in which some pixel of rows y0..y1 passes `hit`,
    // joined where they are at most `gap` apart.
    std::vector<Span> columns(int x0, int x1, int y0, int y1, int gap, const std::function<bool(Rgb)>& hit) const {
        std::vector<Span> out;
        for (int x = clamp_x(x0); x <= clamp_x(x1); ++x) {
            bool any = false;
            for (int y = clamp_y(y0); y <= clamp_y(y1) && !any; ++y) any = hit(at(x, y));
            if (!any) continue;
            if (!out.empty() && x - out.back().to <= gap) {
                out.back().to = x;
            } else {
                out.push_back({x, x});
            }
        }
        return out;
    }

    // Rows of y0..y1 in which some pixel of columns x0..x1 passes `hit`;
    // runs of consecutive rows, those shorter than `min_height` dropped.
    std::vector<Span> rows(int x0, int x1, int y0, int y1, int min_height, const std::function<bool(Rgb)>& hit) const {
        std::vector<Span> out;
        std::optional<Span> open;
        for (int y = clamp_y(y0); y <= clamp_y(y1) + 1; ++y) {
            bool any = false;
            for (int x = clamp_x(x0); y <= clamp_y(y1) && x <= clamp_x(x1) && !any; ++x) any = hit(at(x, y));
            if (any) {
                if (!open) open = Span{y, y};
                open->to = y;
            } else if (open) {
                if (open->length() >= min_height) out.push_back(*open);
                open.reset();
            }
        }
        return out;
    }

    // How many pixels of row y between x0 and x1 pass `hit`.
    int count(int y, int x0, int x1, const std::function<bool(Rgb)>& hit) const {
        int n = 0;
        for (int x = clamp_x(x0); x <= clamp_x(x1); ++x) n += hit(at(x, y)) ? 1 : 0;
        return n;
    }

    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

private:
    int clamp_x(int x) const { return x < 0 ? 0 : x >= width ? width - 1 : x; }
    int clamp_y(int y) const { return y < 0 ? 0 : y >= height ? height - 1 : y; }
};

}  // namespace kavelon_test
