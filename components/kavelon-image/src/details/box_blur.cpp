#include "details/box_blur.hpp"

#include <cstring>

#include "kavelon_image/details.hpp"

namespace kavelon_image::details {

std::size_t blur_strip_width(std::size_t width, std::size_t radius) {
    // About four strips per core on a preview-sized frame, but never much
    // narrower than the window, whose start is summed afresh per strip.
    const std::size_t wanted = std::max<std::size_t>(64, std::min<std::size_t>(radius * 2, 256));
    return std::min(width, wanted);
}

void blur_row_span(const std::uint8_t* row, std::size_t w, std::size_t a, std::size_t b, std::size_t r, float n,
                   float* out) {
    const std::size_t last = w - 1;
    // Window of pixel a: columns a - r … a + r, clamped into the row.
    std::int32_t s0 = 0, s1 = 0, s2 = 0;
    const std::size_t left_out = a < r ? r - a : 0;  // samples left of the row repeat column 0
    s0 = static_cast<std::int32_t>(left_out) * row[0];
    s1 = static_cast<std::int32_t>(left_out) * row[1];
    s2 = static_cast<std::int32_t>(left_out) * row[2];
    for (std::size_t k = a - std::min(a, r); k <= a + r; ++k) {
        const std::uint8_t* p = row + std::min(k, last) * 4;
        s0 += p[0];
        s1 += p[1];
        s2 += p[2];
    }
    for (std::size_t x = a; x < b; ++x) {
        float* o = out + (x - a) * 3;
        o[0] = static_cast<float>(s0) / n;
        o[1] = static_cast<float>(s1) / n;
        o[2] = static_cast<float>(s2) / n;
        const std::uint8_t* leave = row + (x >= r ? x - r : 0) * 4;
        const std::uint8_t* enter = row + std::min(x + r + 1, last) * 4;
        s0 += enter[0] - leave[0];
        s1 += enter[1] - leave[1];
        s2 += enter[2] - leave[2];
    }
}

std::vector<float> box_blur_rgb(const Rgba8Image& image, unsigned radius) {
    const std::size_t w = image.width;
    std::vector<float> plane;
    if (image.pixels.size() < w * image.height * 4) return plane;
    plane.resize(w * image.height * 3);
    blur_strips(image, radius, [&](std::size_t y, std::size_t a, std::size_t b, const float* blurred) {
        std::memcpy(plane.data() + (y * w + a) * 3, blurred, (b - a) * 3 * sizeof(float));
    });
    return plane;
}

}  // namespace kavelon_image::details
