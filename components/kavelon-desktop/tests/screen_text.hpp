#pragma once
// The words a window shows, read from a picture of it by tesseract: each
// with its box in window pixels, so a test can read a code off the screen
// and click a button by its label wherever the layout puts it. Include
// after every other header (screen.hpp holds Xlib).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kavelon_base/run_tool.hpp"
#include "screen.hpp"

namespace kavelon_test {

struct ScreenWord {
    int x = 0, y = 0, width = 0, height = 0;  // in window pixels
    int line = 0;                             // words of one text line share it
    std::string text;
};

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] int middle_x() const { return x + width / 2; }
    [[nodiscard]] int middle_y() const { return y + height / 2; }
    [[nodiscard]] int right() const { return x + width; }
};

// A row of a QR code: a run of pure white no glyph stroke is that long.
inline bool is_code_row(const Screen& s, int y, int x0, int x1) {
    int run = 0;
    for (int x = std::max(x0, 0); x <= std::min(x1, s.width - 1); ++x) {
        const auto p = s.at(x, y);
        run = p.r == 255 && p.g == 255 && p.b == 255 ? run + 1 : 0;
        if (run >= 24) return true;
    }
    return false;
}

// Darker than any text of the dark theme: a ground. Fields and hovered
// buttons are filled up to about 110, and a grey block beside a label
// makes the reader lose the label.
constexpr int kGroundLuma = 120;

// A ground: dark and away from any text. A glyph's soft edge, darker
// than its strokes, keeps its shade.
inline bool ground(const Screen& s, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, s.width - 1);
            const int ny = std::clamp(y + dy, 0, s.height - 1);
            if (s.at(nx, ny).luma() >= kGroundLuma) return false;
        }
    }
    return true;
}

// The region of `s` written dark on light and enlarged `scale` times with
// smooth steps, the form tesseract reads best, as a binary PGM. QR codes
// are left out: they are no text and make the reading slow. Every ground
// reads as white paper.
inline bool write_for_reading(const Screen& s, const ScreenBox& r, int scale, const std::filesystem::path& file) {
    std::vector<float> ink(static_cast<std::size_t>(r.width * r.height));
    for (int y = 0; y < r.height; ++y) {
        const int sy = std::clamp(r.y + y, 0, s.height - 1);
        const bool blank = is_code_row(s, sy, r.x, r.x + r.width - 1);
        for (int x = 0; x < r.width; ++x) {
            const int sx = std::clamp(r.x + x, 0, s.width - 1);
            const bool paper = blank || ground(s, sx, sy);
            ink[static_cast<std::size_t>(y * r.width + x)] = paper ? 0.0f : static_cast<float>(s.at(sx, sy).luma());
        }
    }
    const auto at = [&](int x, int y) {
        return ink[static_cast<std::size_t>(std::clamp(y, 0, r.height - 1) * r.width + std::clamp(x, 0, r.width - 1))];
    };
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    std::fprintf(out, "P5\n%d %d\n255\n", r.width * scale, r.height * scale);
    std::vector<unsigned char> row(static_cast<std::size_t>(r.width * scale));
    for (int y = 0; y < r.height * scale; ++y) {
        const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(scale) - 0.5f;
        const int y0 = static_cast<int>(std::floor(fy));
        const float wy = fy - static_cast<float>(y0);
        for (int x = 0; x < r.width * scale; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(scale) - 0.5f;
            const int x0 = static_cast<int>(std::floor(fx));
            const float wx = fx - static_cast<float>(x0);
            const float v = (at(x0, y0) * (1 - wx) + at(x0 + 1, y0) * wx) * (1 - wy) +
                            (at(x0, y0 + 1) * (1 - wx) + at(x0 + 1, y0 + 1) * wx) * wy;
            row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(255.0f - std::clamp(v, 0.0f, 255.0f));
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0;
}

// Every word tesseract finds in the region, boxes mapped back to the window;
// `languages` as tesseract names them ("eng+rus").
inline std::vector<ScreenWord> read_words(const Screen& s, const ScreenBox& r, const std::filesystem::path& scratch,
                                          const std::string& languages = "eng") {
    constexpr int kScale = 3;
    std::vector<ScreenWord> words;
    if (!write_for_reading(s, r, kScale, scratch)) return words;
    const auto tsv = kavelon_base::run_tool("(OMP_THREAD_LIMIT=1 tesseract " + kavelon_base::shell_quoted(scratch) +
                                            " - --psm 11 -l " + languages + " tsv 2>/dev/null)");
    std::istringstream lines(tsv.output);
    std::string line;
    while (std::getline(lines, line)) {
        // level page block paragraph line word left top width height confidence text
        std::istringstream f(line);
        int level = 0, page = 0, block = 0, par = 0, ln = 0, word = 0, left = 0, top = 0, w = 0, h = 0;
        double conf = 0;
        std::string text;
        if (!(f >> level >> page >> block >> par >> ln >> word >> left >> top >> w >> h >> conf >> text)) continue;
        if (level != 5) continue;
        words.push_back({r.x + left / kScale, r.y + top / kScale, w / kScale, h / kScale,
                         (block * 1000 + par) * 1000 + ln, text});
    }
    return words;
}

// Without its spaces: the reader sometimes runs narrow words together
// ("Sendoverthe internet") or splits one. A text that wraps loses its line
// breaks too.
inline std::string unspaced(const std::string& text, bool across_lines = false) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && !(across_lines && c == '\n')) out += c;
    }
    return out;
}

// The box of the words of `phrase` standing in a row on one line, however
// the reader spaced them.
inline std::optional<ScreenBox> find_phrase(const std::vector<ScreenWord>& words, const std::string& phrase) {
    const std::string wanted = unspaced(phrase);
    if (wanted.empty()) return std::nullopt;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string joined;
        for (std::size_t k = i; k < words.size() && words[k].line == words[i].line; ++k) {
            joined += words[k].text;
            if (joined.size() < wanted.size()) {
                if (wanted.compare(0, joined.size(), joined) != 0) break;
                continue;
            }
            if (joined.compare(0, wanted.size(), wanted) != 0) break;
            const auto& last = words[k];
            const int top = std::min(words[i].y, last.y);
            return ScreenBox{words[i].x, top, last.x + last.width - words[i].x, std::max(words[i].height, last.height)};
        }
    }
    return std::nullopt;
}

// The text of the region, one line of words per line.
inline std::string read_text(const std::vector<ScreenWord>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += words[i].line == words[i - 1].line ? " " : "\n";
        out += words[i].text;
    }
    return out;
}

}  // namespace kavelon_test
