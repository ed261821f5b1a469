/*
 * Darkens or brightens a frame towards its corners and adds position-based noise, both in place
 * and split by rows over the pool. Each pixel depends only on its own bytes, its position and
 * values fixed before the split, so the rows can run in any order. Rows go four pixels at a time
 * with a scalar tail that does the same arithmetic, and alpha is kept. The copying variants run
 * the in-place ones on a duplicate.
 */
#include <cmath>
#include <vector>

#include "details/filters.hpp"
#include "edit/pixel_math.hpp"
#include "edit/row_pool.hpp"
#include "edit/simd.hpp"
#include "kavelon_image/effects.hpp"

namespace kavelon_image::effects {
namespace {

// Position hash of the grain; wraps on unsigned 32-bit words. Generic over
// one word or four.
template <class U>
inline U grain_hash(U x, std::uint32_t y) {
    // The multipliers are odd and each later step can be undone, so two columns of one row never
    // get the same word.
    U h = (y * 0x85EBCA6Bu) ^ 0x12745A3Cu ^ (x * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// The word as the nearest float: both 16-bit halves convert exactly, so the
// one rounding is the sum's, as in a direct conversion; SSE2 has no direct
// unsigned conversion.
inline float to_float(std::uint32_t h) {
    return static_cast<float>(h >> 16) * 65536.0f + static_cast<float>(h & 0xFFFFu);
}
inline simd::f4 to_float(simd::u4 h) {
    return __builtin_convertvector(h >> 16, simd::f4) * 65536.0f + __builtin_convertvector(h & 0xFFFFu, simd::f4);
}

// The grain added to the pixel at (x, y).
template <class U>
inline auto grain_noise(U x, std::uint32_t y, float scale) {
    // u runs from 0 to 1, with 1 included because the largest words round up to 2^32. At scale 10,
    // word 0 gives -10 and word 0x80000000 gives 0.
    const auto u = to_float(grain_hash(x, y)) * 0x1p-32f;
    return (2.0f * u - 1.0f) * scale;
}

}  // namespace

void vignette_in_place(Rgba8Image& frame, float amount) {
    if (amount == 0.0f || !has_pixels(frame)) return;
    const std::size_t w = frame.width;
    // The subtraction is unsigned and would wrap at width 0, so the has_pixels test has to come
    // first.
    const float cx = static_cast<float>(frame.width - 1) * 0.5f;
    const float cy = static_cast<float>(frame.height - 1) * 0.5f;
    // Half the diagonal, so the squared distance q is 0 at the centre and about 1 in the corners.
    // The floor of 1 avoids 0 / 0 on a single-pixel frame.
    const float g = std::max(std::sqrt(cx * cx + cy * cy), 1.0f);
    // In a 5 x 1 frame with amount -1, q is 1, 0.25, 0, 0.25, 1. The end pixels get factor 0.3, so
    // a 200 there becomes 60, while the middle pixel is unchanged.
    const float strength = amount * 0.7f;
    // The column term of q is the same on every row.
    std::vector<float> qx(w);
    for (std::size_t x = 0; x < w; ++x) {
        const float d = (static_cast<float>(x) - cx) / g;
        qx[x] = d * d;
    }
    std::uint8_t* data = frame.pixels.data();
    rows::parallel_for(frame.height, w, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            const float d = (static_cast<float>(y) - cy) / g;
            const float qy = d * d;
            std::uint8_t* row = data + y * w * 4;
            std::size_t x = 0;
            for (; x + 4 <= w; x += 4) {
                // The cap at 1 stops rounding in q from pushing a corner past the full strength.
                const simd::f4 factor = simd::vmin(simd::load(qx.data() + x) + qy, simd::bc<simd::f4>(1.0f)) * strength + 1.0f;
                const simd::u4 p = simd::load_px(row + x * 4);
                simd::store_px(row + x * 4, simd::pack(p, simd::trunc_u8(simd::channel(p, 0) * factor),
                                                      simd::trunc_u8(simd::channel(p, 1) * factor),
                                                      simd::trunc_u8(simd::channel(p, 2) * factor)));
            }
            for (; x < w; ++x) {
                const float factor = simd::vmin(qx[x] + qy, 1.0f) * strength + 1.0f;
                for (std::size_t c = 0; c < 3; ++c)
                    row[x * 4 + c] = px::trunc_u8(static_cast<float>(row[x * 4 + c]) * factor);
            }
        }
    });
}

void grain_in_place(Rgba8Image& frame, float amount) {
    if (amount == 0.0f || !has_pixels(frame)) return;
    const std::size_t w = frame.width;
    const float scale = amount * 20.0f;
    std::uint8_t* data = frame.pixels.data();
    rows::parallel_for(frame.height, w, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            std::uint8_t* row = data + y * w * 4;
            const auto yy = static_cast<std::uint32_t>(y);
            std::size_t x = 0;
            for (; x + 4 <= w; x += 4) {
                const auto x0 = static_cast<std::uint32_t>(x);
                // The lanes hash their real column numbers, so a pixel gets the same noise here as
                // it would in the tail. One value serves all three channels, which shifts
                // brightness rather than tinting the pixel.
                const simd::f4 noise = grain_noise(simd::u4{x0, x0 + 1, x0 + 2, x0 + 3}, yy, scale);
                const simd::u4 p = simd::load_px(row + x * 4);
                simd::store_px(row + x * 4, simd::pack(p, simd::trunc_u8(simd::channel(p, 0) + noise),
                                                      simd::trunc_u8(simd::channel(p, 1) + noise),
                                                      simd::trunc_u8(simd::channel(p, 2) + noise)));
            }
            for (; x < w; ++x) {
                const float noise = grain_noise(static_cast<std::uint32_t>(x), yy, scale);
                for (std::size_t c = 0; c < 3; ++c)
                    row[x * 4 + c] = px::trunc_u8(static_cast<float>(row[x * 4 + c]) + noise);
            }
        }
    });
}

Rgba8Image vignette(const Rgba8Image& image, float amount) {
    Rgba8Image out = image;
    vignette_in_place(out, amount);
    return out;
}

Rgba8Image grain(const Rgba8Image& image, float amount) {
    Rgba8Image out = image;
    grain_in_place(out, amount);
    return out;
}

}  // namespace kavelon_image::effects
