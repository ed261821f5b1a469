#include "details/box_blur.hpp"

#include "kavelon_image/details.hpp"

namespace kavelon_image::details {

std::size_t blur_strip_width(std::size_t width, std::size_t radius) {
    // About four strips per core on a preview-sized frame, but never much
    // narrower than the window, whose start is summed afresh per strip.
    const std::size_t wanted = std::max<std::size_t>(64, std::min<std::size_t>(radius * 2, 256));
    return std::min(width, wanted);
}

void blur_row_span(const std::uint8_t* row, std::size_t w, std::size_t a, std::size_t b, std::size_t r, float n,
                   float* out, std::int32_t* scratch) {
    // Window sums are integers, exact in any order; only the final
    // division rounds, exactly as it does on the running float sums.
    const std::size_t m = b - a, span = m + 2 * r;
    std::int32_t* ext[3] = {scratch, scratch + span, scratch + 2 * span};
    // ext[c][k]: channel c at column a - r + k, clamped into the row.
    const std::size_t left = a < r ? std::min(r - a, span) : 0;
    const std::size_t inside_end = std::max(left, std::min(span, w + r - a));
    for (std::size_t k = 0; k < left; ++k)
        for (std::size_t c = 0; c < 3; ++c) ext[c][k] = row[c];
    const std::uint8_t* first = row + (a + left - r) * 4;
    for (std::size_t k = left; k < inside_end; ++k) {
        const std::uint8_t* p = first + (k - left) * 4;
        ext[0][k] = p[0];
        ext[1][k] = p[1];
        ext[2][k] = p[2];
    }
    const std::uint8_t* edge = row + (w - 1) * 4;
    for (std::size_t k = inside_end; k < span; ++k)
        for (std::size_t c = 0; c < 3; ++c) ext[c][k] = edge[c];

    const std::size_t win = 2 * r + 1;
    if (r <= kDirectRadius) {
        for (std::size_t c = 0; c < 3; ++c) {
            const std::int32_t* e = ext[c];
            float* o = out + c * m;
            for (std::size_t i = 0; i < m; ++i) {
                std::int32_t sum = 0;
                for (std::size_t k = 0; k < win; ++k) sum += e[i + k];
                o[i] = static_cast<float>(sum) / n;
            }
        }
        return;
    }
    // Prefix sums in place: ext[c][k] becomes the sum of entries 0 … k.
    std::int32_t s0 = 0, s1 = 0, s2 = 0;
    for (std::size_t k = 0; k < span; ++k) {
        ext[0][k] = s0 += ext[0][k];
        ext[1][k] = s1 += ext[1][k];
        ext[2][k] = s2 += ext[2][k];
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const std::int32_t* e = ext[c];
        float* o = out + c * m;
        o[0] = static_cast<float>(e[win - 1]) / n;
        for (std::size_t i = 1; i < m; ++i) o[i] = static_cast<float>(e[i + win - 1] - e[i - 1]) / n;
    }
}

std::size_t blur_scratch_size(std::size_t strip, std::size_t r) { return 3 * (strip + 2 * r); }

std::vector<float> box_blur_rgb(const Rgba8Image& image, unsigned radius) {
    const std::size_t w = image.width;
    std::vector<float> plane;
    if (image.pixels.size() < w * image.height * 4) return plane;
    plane.resize(w * image.height * 3);
    blur_strips(image, radius, [&](std::size_t y, std::size_t a, std::size_t b, const float* blurred) {
        const std::size_t m = b - a;
        float* row = plane.data() + (y * w + a) * 3;
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t c = 0; c < 3; ++c) row[i * 3 + c] = blurred[c * m + i];
    });
    return plane;
}

}  // namespace kavelon_image::details
