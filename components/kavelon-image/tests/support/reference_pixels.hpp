/*
 * Builds edited and compared RGBA images with plain loops, to serve as expected results in tests.
 * apply carries one image through rotation, straightening, cropping, tone and curves, the detail
 * filters, vignette and grain; each stage reads the bytes the previous one wrote, so values are
 * rounded between stages. straightened and resized share the bilinear sample, while the three
 * detail filters share with_blur, which runs blur and then a formula per channel. difference
 * stands apart and compares two finished images. Float rounding depends on evaluation order, so
 * regrouping an expression or swapping steps can change the bytes.
 */
#pragma once
// Plain scalar forms of the pixel rules, one pixel and one float operation
// at a time in the documented order. The optimised code (vector lanes,
// strips, threads) must give exactly these bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::reference {

using kavelon_domain::EditRecipe;

// The negated test sends NaN to 0 together with zero and negatives. The cap comes before the cast
// because converting a float outside the byte range is undefined. Halves round away from zero, so
// 2.5 gives 3.
inline std::uint8_t round8(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) v = 255.0f;
    return static_cast<std::uint8_t>(std::round(v));
}

// Same limits as round8, but the fraction is dropped: 199.9 gives 199. vignette and grain depend
// on this, so the two helpers are not interchangeable.
inline std::uint8_t trunc8(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) v = 255.0f;
    return static_cast<std::uint8_t>(std::trunc(v));
}

// NaN is tested first because std::clamp would pass it through, and it would then reach the
// integer casts in sample and through.
inline float clampf(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Bilinear sample of all four channels at (sx, sy).
inline void sample(const Rgba8Image& img, float sx, float sy, std::uint8_t* out) {
    const std::uint32_t w = img.width, h = img.height;
    // Points outside the image take the nearest edge pixel. The image needs at least one pixel,
    // since w - 1 would wrap at zero; both callers return early on an empty one.
    sx = clampf(sx, 0.0f, static_cast<float>(w - 1));
    sy = clampf(sy, 0.0f, static_cast<float>(h - 1));
    const auto x0 = static_cast<std::uint32_t>(std::floor(sx));
    const auto y0 = static_cast<std::uint32_t>(std::floor(sy));
    // On the last column or row the neighbour is the pixel itself, which keeps the read inside the
    // buffer.
    const std::uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
    auto p = [&](std::uint32_t x, std::uint32_t y, int c) {
        return static_cast<float>(img.pixels[(std::size_t{y} * w + x) * 4 + static_cast<std::size_t>(c)]);
    };
    for (int c = 0; c < 4; ++c) {
        // Blends along x on both rows, then along y. With fx = 0.25, samples 100 and 200 give 125.
        const float top = p(x0, y0, c) + (p(x1, y0, c) - p(x0, y0, c)) * fx;
        const float bottom = p(x0, y1, c) + (p(x1, y1, c) - p(x0, y1, c)) * fx;
        out[c] = round8(top + (bottom - top) * fy);
    }
}

// Turns the picture about its centre at unchanged size, zoomed in enough to leave no empty
// corners. Each output pixel looks up its source point, so no holes appear. Sides under two pixels
// are returned as they are because the zoom divides by w - 1 and h - 1.
inline Rgba8Image straightened(const Rgba8Image& img, float degrees) {
    const std::uint32_t w = img.width, h = img.height;
    if (img.pixels.empty() || degrees == 0.0f || !std::isfinite(degrees) || w < 2 || h < 2) return img;
    // Radians, negated because the loop maps output points back to the source; positive degrees
    // therefore turn the picture clockwise.
    const float theta = degrees * -0.017453292f;
    const float s = std::sin(theta), c = std::cos(theta);
    const float cx = static_cast<float>(w - 1) * 0.5f, cy = static_cast<float>(h - 1) * 0.5f;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The turned frame's extent over the source's span, taking the tighter axis and never less
    // than 1. A 100 by 50 image at 90 degrees gives about 100 / 49 = 2.04.
    const float z = std::max({(fw * std::fabs(c) + fh * std::fabs(s)) / static_cast<float>(w - 1),
                              (fw * std::fabs(s) + fh * std::fabs(c)) / static_cast<float>(h - 1), 1.0f});
    Rgba8Image out = img;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
            const float sx = cx + (dx * c - dy * s) / z;
            const float sy = cy + (dx * s + dy * c) / z;
            sample(img, sx, sy, out.pixels.data() + (std::size_t{y} * w + x) * 4);
        }
    return out;
}

inline Rgba8Image resized(const Rgba8Image& img, std::uint32_t tw, std::uint32_t th) {
    // A zero target side becomes 1, so the result of scaling a non-empty image is never empty.
    tw = std::max(tw, 1u);
    th = std::max(th, 1u);
    if ((tw == img.width && th == img.height) || img.pixels.empty()) return img;
    Rgba8Image out;
    out.width = tw;
    out.height = th;
    out.pixels.resize(std::size_t{tw} * th * 4);
    const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
    for (std::uint32_t i = 0; i < th; ++i)
        for (std::uint32_t k = 0; k < tw; ++k) {
            // Maps pixel centres, not corners. Going from 4 columns to 2, k = 0 gives 0.5 * 4 / 2
            // - 0.5 = 0.5, the mean of source columns 0 and 1.
            const float sy = (static_cast<float>(i) + 0.5f) * h / static_cast<float>(th) - 0.5f;
            const float sx = (static_cast<float>(k) + 0.5f) * w / static_cast<float>(tw) - 0.5f;
            sample(img, sx, sy, out.pixels.data() + (std::size_t{i} * tw + k) * 4);
        }
    return out;
}

struct Rgb {
    float r, g, b;
};

inline float luma(float r, float g, float b) { return (0.2126f * r + 0.7152f * g) + 0.0722f * b; }

// Applies the sliders in a fixed order, each step working on the result of the one before. A
// slider at zero skips its step, so neutral settings leave the exact float values. Results may
// leave 0..1; adjusted clamps them afterwards.
inline Rgb tone(const EditRecipe& rc, Rgb p) {
    // NaN counts as neutral, and the clamp bounds the divisors and gains below.
    auto slider = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); };
    const float exposure = slider(rc.exposure), highlights = slider(rc.highlights), shadows = slider(rc.shadows);
    const float white = slider(rc.white_point), black = slider(rc.black_point);
    const float saturation = slider(rc.saturation), vibrance = slider(rc.vibrance);
    const float temperature = slider(rc.temperature), tint = slider(rc.tint);
    if (exposure != 0.0f) {
        // Full slider travel is two stops either way: 0.5 doubles the values, -1 quarters them.
        const float k = std::exp2(2.0f * exposure);
        p = {p.r * k, p.g * k, p.b * k};
    }
    if (highlights != 0.0f || shadows != 0.0f) {
        const float l = luma(p.r, p.g, p.b);
        // Highlights weigh by l squared and shadows by (1 - l) squared. At l = 0.5 either one at
        // full strength adds 0.25 * 0.35 = 0.0875 to all channels.
        const float add = (l * l * highlights + (1.0f - l) * (1.0f - l) * shadows) * 0.35f;
        p = {p.r + add, p.g + add, p.b + add};
    }
    const float bp = black * 0.2f, wp = white * 0.2f;
    if (bp != 0.0f || wp != 0.0f) {
        // Moves bp to 0, then stretches. Both points stay within 0.2 of zero, so neither divisor
        // falls below 0.8.
        auto m = [&](float x) { return ((x - bp) / (1.0f - bp)) / (1.0f - wp); };
        p = {m(p.r), m(p.g), m(p.b)};
    }
    if (saturation == 0.0f && vibrance == 0.0f && temperature == 0.0f && tint == 0.0f) return p;
    if (saturation != 0.0f || vibrance != 0.0f) {
        const float l = luma(p.r, p.g, p.b);
        const float mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
        // Relative spread of the channels; the guard avoids dividing by zero when no channel is
        // positive.
        const float s = mx <= 0.0f ? 0.0f : (mx - mn) / mx;
        // Vibrance acts less on colours that are already saturated. The floor at 0 stops at grey,
        // where a negative factor would flip colours to their opposites.
        const float k = std::max((1.0f + saturation) + vibrance * (1.0f - s), 0.0f);
        auto m = [&](float x) { return (x - l) * k + l; };
        p = {m(p.r), m(p.g), m(p.b)};
    }
    if (temperature != 0.0f) {
        p.r += 0.15f * temperature;
        p.b -= 0.15f * temperature;
    }
    if (tint != 0.0f) {
        // Red and blue each gain half of what green loses, so the channel sum stays the same.
        const float t = 0.15f * tint;
        p.r += t * 0.5f;
        p.b += t * 0.5f;
        p.g -= t;
    }
    return p;
}

struct Tables {
    bool active = false;
    // Not initialised while active is false, so check active before reading.
    float t[3][256];
};

inline Tables curve_tables(const kavelon_domain::ToneCurves& curves) {
    Tables out;
    if (curves.is_identity()) return out;
    out.active = true;
    const kavelon_domain::ToneCurve* own[3] = {&curves.red, &curves.green, &curves.blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // The shared curve runs first and its output, clamped with NaN as 0, is the input of
            // the channel's own curve. Swapping them gives other tables.
            float y = curves.rgb.evaluate(std::min(1.0f, static_cast<float>(i) / 255.0f));
            if (std::isnan(y)) y = 0.0f;
            out.t[c][i] = own[c]->evaluate(std::clamp(y, 0.0f, 1.0f));
        }
    return out;
}

inline float through(const float* t, float x) {
    const float v = clampf(x, 0.0f, 1.0f) * 255.0f;
    const int i = static_cast<int>(std::floor(v));
    // Interpolates between entries. At x = 1 the index is 255 and the neighbour is held at 255
    // too, so the result is that last entry.
    return t[i] + (t[std::min(i, 254) + 1] - t[i]) * (v - static_cast<float>(i));
}

// Tone, curves, brightness and contrast run in float on each pixel and are rounded once at the
// end. Alpha is kept.
inline Rgba8Image adjusted(const Rgba8Image& img, const EditRecipe& rc) {
    const Tables tables = curve_tables(rc.curves);
    const float offset = std::isnan(rc.brightness) ? 0.0f : std::clamp(rc.brightness, -1.0f, 1.0f) * 255.0f;
    const float factor = std::isnan(rc.contrast) ? 1.0f : std::clamp(rc.contrast, -1.0f, 1.0f) + 1.0f;
    Rgba8Image out = img;
    for (std::size_t i = 0; i + 4 <= out.pixels.size(); i += 4) {
        std::uint8_t* p = out.pixels.data() + i;
        Rgb v = tone(rc, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f});
        if (tables.active) v = {through(tables.t[0], v.r), through(tables.t[1], v.g), through(tables.t[2], v.b)};
        auto finish = [&](float ch) {
            // Clamped before brightness but not between brightness and contrast, so contrast can
            // bring back values brightness pushed past 255.
            float x = clampf(ch, 0.0f, 1.0f) * 255.0f + offset;
            // Contrast pivots on 128: factor 2 takes 160 to 192, and factor 0 turns all values
            // into 128.
            x = (x - 128.0f) * factor + 128.0f;
            return round8(x);
        };
        p[0] = finish(v.r);
        p[1] = finish(v.g);
        p[2] = finish(v.b);
    }
    return out;
}

// The two sliding passes over whole rows and whole columns.
inline std::vector<float> blur(const Rgba8Image& img, std::size_t r) {
    // Box mean over 2r + 1 samples, rows into mid and then columns into out, with edge samples
    // repeated. The result packs three floats per pixel without alpha. The image must not be
    // empty.
    r = std::max<std::size_t>(r, 1);
    const std::size_t w = img.width, h = img.height;
    const float n = static_cast<float>(2 * r + 1);
    std::vector<float> mid(w * h * 3), out(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t c = 0; c < 3; ++c) {
            auto p = [&](std::size_t x) { return static_cast<float>(img.pixels[(y * w + x) * 4 + c]); };
            // The window at position 0 holds r repeats of the edge plus samples 0 to r. For 10,
            // 20, 30 with r = 1 the sum is 10 + 10 + 20 = 40.
            float sum = p(0) * static_cast<float>(r);
            for (std::size_t i = 0; i <= r; ++i) sum += p(std::min(i, w - 1));
            for (std::size_t x = 0; x < w; ++x) {
                mid[(y * w + x) * 3 + c] = sum / n;
                sum -= p(x >= r ? x - r : 0);
                sum += p(std::min(w - 1, x + r + 1));
            }
        }
    for (std::size_t x = 0; x < w * 3; ++x) {
        auto p = [&](std::size_t y) { return mid[y * w * 3 + x]; };
        float sum = p(0) * static_cast<float>(r);
        for (std::size_t i = 0; i <= r; ++i) sum += p(std::min(i, h - 1));
        for (std::size_t y = 0; y < h; ++y) {
            out[y * w * 3 + x] = sum / n;
            // Subtract first, then add. The column sums hold fractions, so the other order, or a
            // fresh sum per pixel, could round differently.
            sum -= p(y >= r ? y - r : 0);
            sum += p(std::min(h - 1, y + r + 1));
        }
    }
    return out;
}

// Each channel x with blurred value b becomes round(f(x, b)).
template <class F>
Rgba8Image with_blur(const Rgba8Image& img, std::size_t radius, F f) {
    const std::vector<float> b = blur(img, radius);
    Rgba8Image out = img;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Turns a packed RGB index into an RGBA one, leaving alpha alone: i = 5 is pixel 1,
        // channel 2, byte 6.
        std::uint8_t& ch = out.pixels[(i / 3) * 4 + i % 3];
        ch = round8(f(static_cast<float>(ch), b[i]));
    }
    return out;
}

inline Rgba8Image noise_reduction(const Rgba8Image& img, kavelon_domain::NoiseReduction level) {
    using kavelon_domain::NoiseReduction;
    if (level == NoiseReduction::Off || img.pixels.empty()) return img;
    const float s = level == NoiseReduction::Weak ? 0.35f : level == NoiseReduction::Medium ? 0.6f : 0.85f;
    // Moves each channel part of the way to its 3 by 3 mean: at Weak, 100 with a mean of 120
    // becomes 107.
    return with_blur(img, 1, [s](float x, float b) { return (b - x) * s + x; });
}

inline Rgba8Image clarity(const Rgba8Image& img, float a) {
    if (a == 0.0f || img.pixels.empty()) return img;
    // An eighth of the shorter side, held to 2..48: 80 pixels give 10, and 400 or more give 48.
    std::uint32_t radius = std::min(img.width, img.height) / 8;
    if (radius < 3) radius = 2;
    if (radius > 48) radius = 48;
    const float k = a * 0.6f;
    return with_blur(img, radius, [k](float x, float b) { return (x - b) * k + x; });
}

inline Rgba8Image sharpen(const Rgba8Image& img, const kavelon_domain::SharpenSettings& s) {
    if (!(s.amount > 0.0f) || img.pixels.empty()) return img;
    const float rr = std::round(s.radius);
    // A radius that rounds below 1, or is NaN, becomes 1.
    const std::size_t radius = rr >= 1.0f ? static_cast<std::size_t>(rr) : 1;
    const float t = s.threshold * 255.0f;
    return with_blur(img, radius, [&](float x, float b) {
        const float d = x - b;
        // Differences below the threshold keep the original value, so faint noise is not
        // amplified. A difference equal to t is sharpened.
        return std::fabs(d) < t ? x : d * s.amount + x;
    });
}

inline Rgba8Image vignette(const Rgba8Image& img, float v) {
    if (v == 0.0f || img.pixels.empty()) return img;
    const float cx = static_cast<float>(img.width - 1) * 0.5f, cy = static_cast<float>(img.height - 1) * 0.5f;
    // Distance from centre to corner, so q reaches about 1 in the corners; the floor avoids
    // dividing by zero on a single pixel.
    const float g = std::max(std::sqrt(cx * cx + cy * cy), 1.0f);
    Rgba8Image out = img;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const float qx = (static_cast<float>(x) - cx) / g, qy = (static_cast<float>(y) - cy) / g;
            const float q = qx * qx + qy * qy;
            // With v = -1 a corner gets factor 0.3, taking 200 to about 60, while the centre keeps
            // factor 1.
            const float factor = std::min(q, 1.0f) * (v * 0.7f) + 1.0f;
            std::uint8_t* p = out.pixels.data() + (std::size_t{y} * img.width + x) * 4;
            for (int c = 0; c < 3; ++c) p[c] = trunc8(static_cast<float>(p[c]) * factor);
        }
    return out;
}

// Depends on position alone, so grain repeats from run to run and does not depend on the order of
// pixels. Unsigned overflow wraps by definition.
inline std::uint32_t grain_hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = (y * 0x85EBCA6Bu) ^ 0x12745A3Cu ^ (x * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

inline Rgba8Image grain(const Rgba8Image& img, float a) {
    if (a == 0.0f || img.pixels.empty()) return img;
    Rgba8Image out = img;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const float u = static_cast<float>(grain_hash(x, y)) * 0x1p-32f;
            // Maps u from 0..1 to plus or minus a * 20: u = 0.75 with a = 0.5 adds 5. All three
            // channels share the value, so grain shifts brightness without adding coloured specks.
            const float noise = (2.0f * u - 1.0f) * (a * 20.0f);
            std::uint8_t* p = out.pixels.data() + (std::size_t{y} * img.width + x) * 4;
            for (int c = 0; c < 3; ++c) p[c] = trunc8(static_cast<float>(p[c]) + noise);
        }
    return out;
}

// Geometry comes first, so the crop applies to the turned picture and the vignette centres on the
// cropped one. Grain comes last, where sharpening and noise reduction cannot alter it.
inline Rgba8Image apply(const Rgba8Image& img, const EditRecipe& rc) {
    Rgba8Image f = Rgba8Image::rotated_quarters(img, rc.rotation_quarters);
    if (rc.straighten != 0.0f) f = straightened(f, rc.straighten);
    f = Rgba8Image::cropped(f, rc);
    f = adjusted(f, rc);
    const bool detail =
        rc.clarity != 0.0f || rc.noise_reduction != kavelon_domain::NoiseReduction::Off || rc.sharpen.amount > 0.0f;
    if (detail) f = sharpen(clarity(noise_reduction(f, rc.noise_reduction), rc.clarity), rc.sharpen);
    if (detail || rc.vignette != 0.0f || rc.grain > 0.0f) f = grain(vignette(f, rc.vignette), rc.grain);
    return f;
}

// Heat colour of e by the five stops; a segment includes its upper end.
inline Rgb heat(float e) {
    static constexpr float stops[5][3] = {{0, 0, 170}, {0, 200, 255}, {0, 210, 70}, {255, 220, 0}, {255, 40, 0}};
    // Stopping at segment 3 keeps seg + 1 within the stops, so e = 1 ends exactly on the last one.
    // e = 0.5 stays in segment 1 with f = 1.
    int seg = 0;
    while (seg < 3 && e > 0.25f * static_cast<float>(seg + 1)) ++seg;
    const float f = (e - 0.25f * static_cast<float>(seg)) / 0.25f;
    auto ch = [&](int c) { return stops[seg][c] + (stops[seg + 1][c] - stops[seg][c]) * f; };
    return {static_cast<float>(round8(ch(0))), static_cast<float>(round8(ch(1))), static_cast<float>(round8(ch(2)))};
}

inline Rgba8Image difference(const Rgba8Image& ref, const Rgba8Image& frame,
                             const kavelon_domain::DifferenceSettings& s) {
    // The frame is scaled to the reference size so both buffers share one index.
    const Rgba8Image other =
        frame.width == ref.width && frame.height == ref.height ? frame : resized(frame, ref.width, ref.height);
    auto sane = [](float v, float lo, float hi, float nan) { return std::isnan(v) ? nan : std::clamp(v, lo, hi); };
    // The 0.95 cap keeps 1 - t above zero for the division below.
    const float t = sane(s.threshold, 0.0f, 0.95f, 0.04f), g = sane(s.gain, 1.0f, 16.0f, 4.0f);
    const float a = sane(s.opacity, 0.0f, 1.0f, 0.0f);
    Rgba8Image out = ref;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        const std::uint8_t* p = ref.pixels.data() + i;
        const std::uint8_t* q = other.pixels.data() + i;
        int m = 0;
        // The largest channel difference counts, so a change in one colour is not averaged away.
        for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int{q[c]} - int{p[c]}));
        const float d = static_cast<float>(m) / 255.0f;
        // Rescales what exceeds the threshold, then applies gain. With t = 0.04 and g = 4, a
        // difference of 51 gives d = 0.2 and e = 0.16 / 0.96 * 4, about 0.67.
        const float e = d <= t ? 0.0f : std::clamp((d - t) / (1.0f - t) * g, 0.0f, 1.0f);
        std::uint8_t* o = out.pixels.data() + i;
        if (s.mode == kavelon_domain::DifferenceMode::Grayscale) {
            o[0] = o[1] = o[2] = round8(e * 255.0f);
        } else {
            const Rgb hc = heat(e);
            const float hv[3] = {hc.r, hc.g, hc.b};
            for (int c = 0; c < 3; ++c) {
                const float base = static_cast<float>(p[c]);
                // Heatmap shows the colour alone; the remaining case blends it over the reference
                // by opacity, including pixels where e is 0.
                o[c] = s.mode == kavelon_domain::DifferenceMode::Heatmap ? static_cast<std::uint8_t>(hv[c])
                                                                        : round8(base + (hv[c] - base) * a);
            }
        }
        o[3] = 255;
    }
    return out;
}

}  // namespace kavelon_image::reference
