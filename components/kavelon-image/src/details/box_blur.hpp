#pragma once
// The box blur, streamed: each strip of columns is blurred top to bottom and
// handed to a sink row by row, so no full-frame float plane is needed.
//
// The horizontal window sums are sums of 8-bit values, exact in any order,
// so they are recomputed per strip; the vertical pass, whose inputs are
// fractions, keeps the prescribed order down every column. The result is
// therefore the same whatever the strip width or the thread count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "edit/row_pool.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::details {

// Largest radius the blur accepts; keeps every window sum below 2^24, where
// the running float sums stay exact.
inline constexpr unsigned kMaxBlurRadius = 32767;

// Pixels per strip: narrow enough to give every thread several strips,
// wide enough that the per-strip window start stays cheap.
std::size_t blur_strip_width(std::size_t width, std::size_t radius);

// Up to this radius the window is summed directly; beyond it through
// prefix sums.
inline constexpr std::size_t kDirectRadius = 4;

// Horizontal window means of pixels [a, b) of one row into three planes of
// b - a floats: R, then G, then B. scratch holds blur_scratch_size words.
void blur_row_span(const std::uint8_t* row, std::size_t w, std::size_t a, std::size_t b, std::size_t r, float n,
                   float* out, std::int32_t* scratch);
std::size_t blur_scratch_size(std::size_t strip, std::size_t r);

// sink(y, a, b, blurred): blurred holds the R, G and B planes (b - a floats
// each) of pixels a … b - 1 of row y.
template <class Sink>
void blur_strips(const Rgba8Image& image, unsigned radius, Sink&& sink) {
    const std::size_t w = image.width, h = image.height;
    if (w == 0 || h == 0 || image.pixels.size() < w * h * 4) return;
    const std::size_t r = std::clamp<std::size_t>(radius, 1, kMaxBlurRadius);
    const float n = static_cast<float>(2 * r + 1);
    const float fr = static_cast<float>(r);
    const std::size_t strip = blur_strip_width(w, r);
    const std::size_t strips = (w + strip - 1) / strip;
    const std::size_t ring_rows = std::min(h, 2 * r + 2);
    const std::uint8_t* src = image.pixels.data();
    rows::parallel_for(strips, strip * h * 3, [&](std::size_t first, std::size_t last) {
        const std::size_t floats = strip * 3;
        auto ring = std::make_unique_for_overwrite<float[]>(ring_rows * floats);
        auto sum = std::make_unique_for_overwrite<float[]>(floats);
        auto out = std::make_unique_for_overwrite<float[]>(floats);
        auto scratch = std::make_unique_for_overwrite<std::int32_t[]>(blur_scratch_size(strip, r));
        for (std::size_t s = first; s < last; ++s) {
            const std::size_t a = s * strip, b = std::min(w, a + strip), len = (b - a) * 3;
            std::size_t ready = 0;  // rows [0, ready) have been blurred horizontally
            auto row = [&](std::size_t y) -> const float* {
                while (ready <= y) {
                    blur_row_span(src + ready * w * 4, w, a, b, r, n, ring.get() + (ready % ring_rows) * floats,
                                  scratch.get());
                    ++ready;
                }
                return ring.get() + (y % ring_rows) * floats;
            };
            const float* top = row(0);
            for (std::size_t j = 0; j < len; ++j) sum[j] = top[j] * fr;
            for (std::size_t i = 0; i <= r; ++i) {
                const float* add = row(std::min(i, h - 1));
                for (std::size_t j = 0; j < len; ++j) sum[j] += add[j];
            }
            for (std::size_t y = 0; y < h; ++y) {
                for (std::size_t j = 0; j < len; ++j) out[j] = sum[j] / n;
                const float* leave = row(y >= r ? y - r : 0);
                const float* enter = row(std::min(y + r + 1, h - 1));
                for (std::size_t j = 0; j < len; ++j) {
                    sum[j] -= leave[j];
                    sum[j] += enter[j];
                }
                sink(y, a, b, static_cast<const float*>(out.get()));
            }
        }
    });
}

}  // namespace kavelon_image::details
