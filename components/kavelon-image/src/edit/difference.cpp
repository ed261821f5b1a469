/*
 * Draws a map of how far a frame departs from a reference, at the reference's size. A frame of
 * another size is resampled first; the settings are then folded into a 256-entry colour table, so
 * the row loop only finds each pixel's largest R, G or B difference and looks its colour up.
 * Grayscale mode fills the table with grays, the others with heat colours, which Overlay blends
 * over the reference.
 */
#include "kavelon_image/difference.hpp"

#include <array>
#include <cmath>
#include <cstdlib>

#include "edit/pixel_math.hpp"
#include "edit/row_pool.hpp"

namespace kavelon_image::difference {
namespace {

using kavelon_domain::DifferenceMode;

struct Rgb8 {
    std::uint8_t r, g, b;
};

// Heat colour of an intensity in 0 … 1, interpolated between five stops;
// each segment includes its upper end.
Rgb8 heat(float e) {
    static constexpr float kStops[5][3] = {
        {0, 0, 170}, {0, 200, 255}, {0, 210, 70}, {255, 220, 0}, {255, 40, 0}};
    // The stops lie 0.25 apart. For e = 0.6 the loop ends at seg 2 with f = 0.4, giving (102, 214,
    // 42); e = 0.25 stays in seg 0 with f = 1. The limit of 3 keeps seg + 1 a valid stop.
    int seg = 0;
    while (seg < 3 && e > static_cast<float>(seg + 1) * 0.25f) ++seg;
    const float f = (e - static_cast<float>(seg) * 0.25f) / 0.25f;
    const float* lo = kStops[seg];
    const float* hi = kStops[seg + 1];
    return {px::round_u8(lo[0] + (hi[0] - lo[0]) * f), px::round_u8(lo[1] + (hi[1] - lo[1]) * f),
            px::round_u8(lo[2] + (hi[2] - lo[2]) * f)};
}

float sanitised(float v, float lo, float hi, float nan_value) { return std::isnan(v) ? nan_value : px::clampf(v, lo, hi); }

}  // namespace

Rgba8Image difference(const Rgba8Image& reference, const Rgba8Image& frame,
                      const kavelon_domain::DifferenceSettings& settings) {
    Rgba8Image out;
    out.width = reference.width;
    out.height = reference.height;
    const std::size_t count = std::size_t{reference.width} * reference.height;
    if (reference.pixels.size() < count * 4 || count == 0) return out;
    out.pixels.resize(count * 4);

    const Rgba8Image* other = &frame;
    Rgba8Image resampled;
    if (frame.width != reference.width || frame.height != reference.height) {
        resampled = Rgba8Image::resized(frame, reference.width, reference.height);
        other = &resampled;
    }
    // An empty frame, or one whose resize was refused, has no pixels here. Every difference then
    // counts as 0 and the map shows the no-difference colour, instead of reading past the buffer.
    const bool comparable = other->pixels.size() >= count * 4;

    // The upper limit of 0.95 keeps the divisor 1 - t in the table loop well away from zero.
    const float t = sanitised(settings.threshold, 0.0f, 0.95f, 0.04f);
    const float g = sanitised(settings.gain, 1.0f, 16.0f, 4.0f);
    const float a = sanitised(settings.opacity, 0.0f, 1.0f, 0.0f);
    const DifferenceMode mode = settings.mode;

    // The largest channel difference takes only 256 values: colour each once.
    std::array<Rgb8, 256> colour{};
    for (int d8 = 0; d8 < 256; ++d8) {
        const float d = static_cast<float>(d8) / 255.0f;
        // The range above the threshold is stretched back to 0 … 1 before the gain. With t = 0.04
        // and g = 4, a difference of 51 is d = 0.2, and e = 0.16 / 0.96 * 4, about 0.67.
        const float e = d <= t ? 0.0f : px::clampf((d - t) / (1.0f - t) * g, 0.0f, 1.0f);
        if (mode == DifferenceMode::Grayscale) {
            const std::uint8_t v = px::round_u8(e * 255.0f);
            colour[d8] = {v, v, v};
        } else {
            colour[d8] = heat(e);
        }
    }

    const std::uint8_t* ref = reference.pixels.data();
    const std::uint8_t* cmp = comparable ? other->pixels.data() : nullptr;
    std::uint8_t* dst = out.pixels.data();
    const std::size_t w = reference.width;
    rows::parallel_for(reference.height, w, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin * w; i < end * w; ++i) {
            const std::uint8_t* p = ref + i * 4;
            int d = 0;
            if (cmp) {
                const std::uint8_t* q = cmp + i * 4;
                // The bytes promote to int, so the subtraction can go negative before abs. Alpha
                // plays no part.
                d = std::max(std::max(std::abs(q[0] - p[0]), std::abs(q[1] - p[1])), std::abs(q[2] - p[2]));
            }
            const Rgb8 c = colour[static_cast<std::size_t>(d)];
            std::uint8_t* o = dst + i * 4;
            if (mode == DifferenceMode::Overlay) {
                const std::uint8_t hc[3] = {c.r, c.g, c.b};
                for (int ch = 0; ch < 3; ++ch) {
                    const float base = static_cast<float>(p[ch]);
                    o[ch] = px::round_u8(base + (static_cast<float>(hc[ch]) - base) * a);
                }
            } else {
                o[0] = c.r;
                o[1] = c.g;
                o[2] = c.b;
            }
            o[3] = 255;
        }
    });
    return out;
}

}  // namespace kavelon_image::difference
