#include <cmath>
#include <vector>

#include "details/filters.hpp"
#include "edit/pixel_math.hpp"
#include "edit/row_pool.hpp"
#include "kavelon_image/effects.hpp"

namespace kavelon_image::effects {
namespace {

bool has_pixels(const Rgba8Image& frame) {
    return frame.width != 0 && frame.height != 0 &&
           frame.pixels.size() >= std::size_t{frame.width} * frame.height * 4;
}

// Position hash of the grain; wraps on unsigned 32-bit words.
inline std::uint32_t grain_hash(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = (y * 0x85EBCA6Bu) ^ 0x12745A3Cu ^ (x * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

}  // namespace

void vignette_in_place(Rgba8Image& frame, float amount) {
    if (amount == 0.0f || !has_pixels(frame)) return;
    const std::size_t w = frame.width;
    const float cx = static_cast<float>(frame.width - 1) * 0.5f;
    const float cy = static_cast<float>(frame.height - 1) * 0.5f;
    const float g = std::max(std::sqrt(cx * cx + cy * cy), 1.0f);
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
            for (std::size_t x = 0; x < w; ++x) {
                const float factor = std::min(qx[x] + qy, 1.0f) * strength + 1.0f;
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
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t h = grain_hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                const float u = static_cast<float>(h) * 0x1p-32f;
                const float noise = (2.0f * u - 1.0f) * scale;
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
