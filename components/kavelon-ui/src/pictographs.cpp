#include "kavelon_ui/pictographs.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kavelon_base/utf8.hpp"

namespace kavelon_ui {

namespace {

constexpr std::array<PictographCode, 3> CODES{{
    {Pictograph::Folder, U'\U0001F4C2', u'\uE000'},
    {Pictograph::Calendar, U'\U0001F4C5', u'\uE001'},
    {Pictograph::Link, U'\U0001F517', u'\uE002'},
}};

std::string utf8(char32_t c) {
    std::string s;
    kavelon_base::append_utf8(s, c);
    return s;
}

// The upper end is left out, so ranges that meet at a value neither overlap nor leave a gap.
bool within(float v, float from, float to) { return v >= from && v < to; }

// Shapes on the unit square, y down.
bool folder(float x, float y) {
    // Tab and body overlap from 0.28 to 0.30, so no slit shows between them. The seam wins over
    // both: (0.50, 0.43) lies in the body but stays empty.
    const bool tab = within(x, 0.06f, 0.46f) && within(y, 0.16f, 0.30f);
    const bool body = within(x, 0.06f, 0.94f) && within(y, 0.28f, 0.86f);
    // A gap between the back and the open front leaf.
    const bool seam = within(y, 0.40f, 0.47f) && within(x, 0.06f, 0.94f);
    return (tab || body) && !seam;
}

bool calendar(float x, float y) {
    // The rings start above the page and run into its solid header. Below that, (0.30, 0.50) falls
    // on a day and (0.40, 0.50) on the blank between two days.
    const bool rings = (within(x, 0.26f, 0.36f) || within(x, 0.64f, 0.74f)) && within(y, 0.06f, 0.26f);
    const bool page = within(x, 0.08f, 0.92f) && within(y, 0.16f, 0.92f);
    const bool header = page && y < 0.36f;
    const bool border = page && (x < 0.16f || x >= 0.84f || y >= 0.84f);
    // Three by two days.
    const bool day = (within(x, 0.24f, 0.36f) || within(x, 0.44f, 0.56f) || within(x, 0.64f, 0.76f)) &&
                     (within(y, 0.46f, 0.58f) || within(y, 0.66f, 0.76f));
    return rings || header || border || day;
}

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
float to_segment(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    // t is the nearest point's place along the segment. Clamping it gives round ends: for (0,
    // 0)-(2, 0) and the point (3, 1), t drops from 1.5 to 1 and the distance is about 1.41. The
    // two ends must differ, or this divides by zero.
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// Two rounded links along the rising diagonal, overlapping in the middle.
bool link(float x, float y) {
    auto ring = [&](float ax, float ay, float bx, float by) {
        const float d = to_segment(x, y, ax, ay, bx, by);
        // Points nearer than 0.07 stay open, which leaves a hollow link with a wall 0.10 thick.
        return d >= 0.07f && d <= 0.17f;
    };
    return ring(0.24f, 0.76f, 0.44f, 0.56f) || ring(0.56f, 0.44f, 0.76f, 0.24f);
}

bool covers(Pictograph shape, float x, float y) {
    switch (shape) {
        case Pictograph::Folder:
            return folder(x, y);
        case Pictograph::Calendar:
            return calendar(x, y);
        case Pictograph::Link:
            return link(x, y);
    }
    return false;
}

}  // namespace

std::span<const PictographCode> pictograph_codes() { return CODES; }

std::string drawable(std::string_view text) {
    static const auto from = [] {
        std::array<std::string, CODES.size()> out;
        for (std::size_t k = 0; k < CODES.size(); ++k) out[k] = utf8(CODES[k].code);
        return out;
    }();
    static const auto to = [] {
        std::array<std::string, CODES.size()> out;
        for (std::size_t k = 0; k < CODES.size(); ++k) out[k] = utf8(CODES[k].stand_in);
        return out;
    }();
    // The closed folder shares the open one's glyph.
    static const std::string closed_folder = utf8(U'\U0001F4C1');
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // compare stops at the end of the text, so an emoji cut off there just fails to match.
        if (text.compare(i, closed_folder.size(), closed_folder) == 0) {
            out += to[0];
            i += closed_folder.size();
            continue;
        }
        bool replaced = false;
        for (std::size_t k = 0; k < CODES.size() && !replaced; ++k) {
            if (text.compare(i, from[k].size(), from[k]) == 0) {
                out += to[k];
                i += from[k].size();
                replaced = true;
            }
        }
        // Copies a single byte; the other bytes of a longer character follow in later rounds,
        // unchanged.
        if (!replaced) out += text[i++];
    }
    return out;
}

std::vector<std::uint8_t> pictograph_coverage(Pictograph shape, int side) {
    constexpr int SAMPLES = 4;  // per axis, for smooth edges
    // A side of zero or less gives an empty result, and the loops below do not run.
    std::vector<std::uint8_t> out(side > 0 ? static_cast<std::size_t>(side) * side : 0, 0);
    for (int py = 0; py < side; ++py) {
        for (int px = 0; px < side; ++px) {
            int hits = 0;
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    // Samples lie at the centres of a 4 by 4 grid in the pixel: with side 16, px 3
                    // and sx 0, x is 3.125 / 16, about 0.195.
                    const float x = (px + (sx + 0.5f) / SAMPLES) / side;
                    const float y = (py + (sy + 0.5f) / SAMPLES) / side;
                    hits += covers(shape, x, y) ? 1 : 0;
                }
            }
            // Adding half the divisor rounds to the nearest value: 8 hits of 16 give 2048 / 16 =
            // 128, and 16 hits give 255.
            out[static_cast<std::size_t>(py) * side + px] =
                static_cast<std::uint8_t>((hits * 255 + SAMPLES * SAMPLES / 2) / (SAMPLES * SAMPLES));
        }
    }
    return out;
}

}  // namespace kavelon_ui
