#include <cmath>

#include "details/box_blur.hpp"
#include "details/filters.hpp"
#include "edit/pixel_math.hpp"
#include "kavelon_image/details.hpp"

namespace kavelon_image::details {
namespace {

using kavelon_domain::NoiseReduction;

// A new frame with f(x, b) in R, G, B of every pixel, x the channel and b
// its value blurred by the given radius; alpha copied.
template <class F>
Rgba8Image combine(const Rgba8Image& frame, unsigned radius, F f) {
    Rgba8Image out;
    out.width = frame.width;
    out.height = frame.height;
    out.pixels.resize(frame.pixels.size());
    const std::size_t w = frame.width;
    const std::uint8_t* src = frame.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    blur_strips(frame, radius, [&](std::size_t y, std::size_t a, std::size_t b, const float* blurred) {
        const std::uint8_t* in = src + (y * w + a) * 4;
        std::uint8_t* o = dst + (y * w + a) * 4;
        for (std::size_t i = 0; i < b - a; ++i) {
            for (std::size_t c = 0; c < 3; ++c) o[i * 4 + c] = f(static_cast<float>(in[i * 4 + c]), blurred[i * 3 + c]);
            o[i * 4 + 3] = in[i * 4 + 3];
        }
    });
    return out;
}

bool has_pixels(const Rgba8Image& frame) {
    return frame.width != 0 && frame.height != 0 &&
           frame.pixels.size() >= std::size_t{frame.width} * frame.height * 4;
}

float strength(NoiseReduction level) {
    switch (level) {
        case NoiseReduction::Weak: return 0.35f;
        case NoiseReduction::Medium: return 0.6f;
        case NoiseReduction::Strong: return 0.85f;
        case NoiseReduction::Off: break;
    }
    return 0.0f;
}

// Round half away from zero, at least 1; bounded so a radius that skipped
// normalisation cannot overflow or stall the blur.
unsigned sharpen_radius(float radius) {
    const float r = std::round(radius);
    if (!(r >= 1.0f)) return 1;
    return r > static_cast<float>(kMaxBlurRadius) ? kMaxBlurRadius : static_cast<unsigned>(r);
}

}  // namespace

unsigned clarity_radius(std::uint32_t width, std::uint32_t height) {
    const unsigned r = std::min(width, height) / 8;
    return r < 3 ? 2 : std::min(r, 48u);
}

void noise_reduction_in_place(Rgba8Image& frame, NoiseReduction level) {
    const float s = strength(level);
    if (s == 0.0f || !has_pixels(frame)) return;
    frame = combine(frame, 1, [s](float x, float bv) { return px::round_u8((bv - x) * s + x); });
}

void clarity_in_place(Rgba8Image& frame, float amount) {
    if (amount == 0.0f || !has_pixels(frame)) return;
    const float k = amount * 0.6f;
    frame = combine(frame, clarity_radius(frame.width, frame.height),
                    [k](float x, float bv) { return px::round_u8((x - bv) * k + x); });
}

void sharpen_in_place(Rgba8Image& frame, const kavelon_domain::SharpenSettings& settings) {
    if (!(settings.amount > 0.0f) || !has_pixels(frame)) return;
    const float t = settings.threshold * 255.0f, amount = settings.amount;
    frame = combine(frame, sharpen_radius(settings.radius), [t, amount](float x, float bv) {
        const float d = x - bv;
        return px::round_u8(std::fabs(d) < t ? x : d * amount + x);
    });
}

Rgba8Image noise_reduction(const Rgba8Image& image, NoiseReduction level) {
    Rgba8Image out = image;
    noise_reduction_in_place(out, level);
    return out;
}

Rgba8Image clarity(const Rgba8Image& image, float amount) {
    Rgba8Image out = image;
    clarity_in_place(out, amount);
    return out;
}

Rgba8Image sharpen(const Rgba8Image& image, const kavelon_domain::SharpenSettings& settings) {
    Rgba8Image out = image;
    sharpen_in_place(out, settings);
    return out;
}

}  // namespace kavelon_image::details
