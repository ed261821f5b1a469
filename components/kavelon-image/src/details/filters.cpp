#include <cmath>

#include "details/box_blur.hpp"
#include "details/filters.hpp"
#include "edit/pixel_math.hpp"
#include "edit/simd.hpp"
#include "kavelon_image/details.hpp"

namespace kavelon_image::details {
namespace {

using kavelon_domain::NoiseReduction;

// Writes round(f(x, b)) into R, G, B of every pixel of `out`, x the channel
// of `frame` and b its value blurred by the given radius; alpha is copied.
// f is generic over the lane type. `out` is resized only when its buffer
// differs in size, so a chain of filters can reuse one scratch frame.
template <class F>
void combine(const Rgba8Image& frame, Rgba8Image& out, unsigned radius, F f) {
    out.width = frame.width;
    out.height = frame.height;
    out.pixels.resize(frame.pixels.size());
    const std::size_t w = frame.width;
    const std::uint8_t* src = frame.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    blur_strips(frame, radius, [&](std::size_t y, std::size_t a, std::size_t b, const float* blurred) {
        const std::size_t m = b - a;
        const std::uint8_t* in = src + (y * w + a) * 4;
        std::uint8_t* o = dst + (y * w + a) * 4;
        std::size_t i = 0;
        for (; i + 4 <= m; i += 4) {
            const simd::u4 px4 = simd::load_px(in + i * 4);
            const simd::u4 r = simd::round_u8(f(simd::channel(px4, 0), simd::load(blurred + i)));
            const simd::u4 g = simd::round_u8(f(simd::channel(px4, 1), simd::load(blurred + m + i)));
            const simd::u4 bl = simd::round_u8(f(simd::channel(px4, 2), simd::load(blurred + 2 * m + i)));
            simd::store_px(o + i * 4, simd::pack(px4, r, g, bl));
        }
        for (; i < m; ++i) {
            for (std::size_t c = 0; c < 3; ++c)
                o[i * 4 + c] = px::round_u8(f(static_cast<float>(in[i * 4 + c]), blurred[c * m + i]));
            o[i * 4 + 3] = in[i * 4 + 3];
        }
    });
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

// Each *_into writes the filtered frame into `out` and returns true, or
// returns false, leaving `out` alone, when the filter has nothing to do.
bool noise_reduction_into(const Rgba8Image& frame, Rgba8Image& out, NoiseReduction level) {
    const float s = strength(level);
    if (s == 0.0f || !has_pixels(frame)) return false;
    combine(frame, out, 1, [s](auto x, auto bv) { return (bv - x) * s + x; });
    return true;
}

bool clarity_into(const Rgba8Image& frame, Rgba8Image& out, float amount) {
    if (amount == 0.0f || !has_pixels(frame)) return false;
    const float k = amount * 0.6f;
    combine(frame, out, clarity_radius(frame.width, frame.height), [k](auto x, auto bv) { return (x - bv) * k + x; });
    return true;
}

bool sharpen_into(const Rgba8Image& frame, Rgba8Image& out, const kavelon_domain::SharpenSettings& settings) {
    if (!(settings.amount > 0.0f) || !has_pixels(frame)) return false;
    const float t = settings.threshold * 255.0f, amount = settings.amount;
    combine(frame, out, sharpen_radius(settings.radius), [t, amount](auto x, auto bv) {
        const auto d = x - bv;
        return simd::vabs(d) < t ? x : d * amount + x;
    });
    return true;
}

}  // namespace

unsigned clarity_radius(std::uint32_t width, std::uint32_t height) {
    const unsigned r = std::min(width, height) / 8;
    return r < 3 ? 2 : std::min(r, 48u);
}

void noise_reduction_in_place(Rgba8Image& frame, Rgba8Image& spare, NoiseReduction level) {
    if (noise_reduction_into(frame, spare, level)) std::swap(frame, spare);
}

void clarity_in_place(Rgba8Image& frame, Rgba8Image& spare, float amount) {
    if (clarity_into(frame, spare, amount)) std::swap(frame, spare);
}

void sharpen_in_place(Rgba8Image& frame, Rgba8Image& spare, const kavelon_domain::SharpenSettings& settings) {
    if (sharpen_into(frame, spare, settings)) std::swap(frame, spare);
}

Rgba8Image noise_reduction(const Rgba8Image& image, NoiseReduction level) {
    Rgba8Image out;
    return noise_reduction_into(image, out, level) ? out : image;
}

Rgba8Image clarity(const Rgba8Image& image, float amount) {
    Rgba8Image out;
    return clarity_into(image, out, amount) ? out : image;
}

Rgba8Image sharpen(const Rgba8Image& image, const kavelon_domain::SharpenSettings& settings) {
    Rgba8Image out;
    return sharpen_into(image, out, settings) ? out : image;
}

}  // namespace kavelon_image::details
