#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "details/filters.hpp"
#include "edit/frame_buffer.hpp"
#include "edit/geometry.hpp"
#include "edit/pixel_math.hpp"
#include "edit/row_pool.hpp"
#include "edit/simd.hpp"
#include "kavelon_image/curve_luts.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "tone/tone_rows.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::NoiseReduction;

// Pixels converted to float planes at a time by the tonal stage.
constexpr std::size_t kToneBlock = 1024;

struct TonalStage {
    tone::Params params;
    CurveLuts luts;
    float offset = 0;
    float factor = 1;

    explicit TonalStage(const EditRecipe& recipe)
        : params(tone::Params::from(recipe)), luts(CurveLuts::build(recipe.curves)) {
        offset = std::isnan(recipe.brightness) ? 0.0f : px::clampf(recipe.brightness, -1.0f, 1.0f) * 255.0f;
        factor = std::isnan(recipe.contrast) ? 1.0f : px::clampf(recipe.contrast, -1.0f, 1.0f) + 1.0f;
    }

    // Channel / 255 * 255 rounds back to the channel, so a neutral stage
    // leaves every byte as it is.
    bool neutral() const { return params.neutral() && !luts.active && offset == 0.0f && factor == 1.0f; }

    // `count` pixels from `src` to `dst`, which may be the same buffer.
    void run(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) const {
        alignas(64) float r[kToneBlock], g[kToneBlock], b[kToneBlock];
        for (std::size_t start = 0; start < count; start += kToneBlock) {
            const std::size_t n = std::min(kToneBlock, count - start);
            const std::uint8_t* p = src + start * 4;
            std::uint8_t* q = dst + start * 4;
            std::size_t i = 0;
            for (; i + 4 <= n; i += 4) {
                const simd::u4 px4 = simd::load_px(p + i * 4);
                simd::store(r + i, simd::channel(px4, 0) / 255.0f);
                simd::store(g + i, simd::channel(px4, 1) / 255.0f);
                simd::store(b + i, simd::channel(px4, 2) / 255.0f);
            }
            for (; i < n; ++i) {
                r[i] = static_cast<float>(p[i * 4 + 0]) / 255.0f;
                g[i] = static_cast<float>(p[i * 4 + 1]) / 255.0f;
                b[i] = static_cast<float>(p[i * 4 + 2]) / 255.0f;
            }
            tone::apply_rows(params, r, g, b, n);
            if (luts.active) tone::apply_curve_rows(luts, r, g, b, n);
            i = 0;
            for (; i + 4 <= n; i += 4) {
                const simd::u4 px4 = simd::load_px(p + i * 4);
                simd::store_px(q + i * 4, simd::pack(px4, simd::round_u8(finish(simd::load(r + i))),
                                                     simd::round_u8(finish(simd::load(g + i))),
                                                     simd::round_u8(finish(simd::load(b + i)))));
            }
            for (; i < n; ++i) {
                q[i * 4 + 0] = px::round_u8(finish(r[i]));
                q[i * 4 + 1] = px::round_u8(finish(g[i]));
                q[i * 4 + 2] = px::round_u8(finish(b[i]));
                q[i * 4 + 3] = p[i * 4 + 3];
            }
        }
    }

    // Brightness and contrast on a channel, before rounding.
    template <class T>
    T finish(T channel) const {
        T v = simd::vclamp(channel, 0.0f, 1.0f) * 255.0f + offset;
        return (v - 128.0f) * factor + 128.0f;
    }
};

// The tonal stage from `src` into `dst` (the same frame or a blank one of
// its size), split over the row pool. A neutral stage copies.
void adjust_into(const Rgba8Image& src, Rgba8Image& dst, const EditRecipe& recipe) {
    const TonalStage stage(recipe);
    const bool copy = stage.neutral();
    if (copy && &src == &dst) return;
    // Whole pixels only: a trailing incomplete pixel stays as it is.
    const std::size_t count = src.pixels.size() / 4;
    const std::size_t blocks = (count + kToneBlock - 1) / kToneBlock;
    const std::uint8_t* in = src.pixels.data();
    std::uint8_t* out = dst.pixels.data();
    rows::parallel_for(blocks, kToneBlock, [&](std::size_t begin, std::size_t end) {
        const std::size_t first = begin * kToneBlock;
        const std::size_t n = std::min(count, end * kToneBlock) - first;
        if (copy) {
            std::memcpy(out + first * 4, in + first * 4, n * 4);
        } else {
            stage.run(in + first * 4, out + first * 4, n);
        }
    });
    std::copy(src.pixels.begin() + static_cast<std::ptrdiff_t>(count * 4), src.pixels.end(),
              dst.pixels.begin() + static_cast<std::ptrdiff_t>(count * 4));
}

// The tonal stage into a new frame: the stage's one pass over the pixels
// also makes the copy.
Rgba8Image adjusted_copy(const Rgba8Image& image, const EditRecipe& recipe) {
    Rgba8Image out;
    out.width = image.width;
    out.height = image.height;
    out.pixels = frame_buffer::blank(image.pixels.size());
    adjust_into(image, out, recipe);
    return out;
}

}  // namespace

Rgba8Image Rgba8Image::cropped(const Rgba8Image& image, const EditRecipe& recipe) {
    return geometry::crop(image, recipe.crop.x, recipe.crop.y, recipe.crop.width, recipe.crop.height);
}

Rgba8Image Rgba8Image::adjusted(const Rgba8Image& image, const EditRecipe& recipe) {
    return adjusted_copy(image, recipe);
}

Rgba8Image Rgba8Image::apply(const Rgba8Image& image, const EditRecipe& recipe) {
    // Steps that leave the frame as it is make no copy of their own; the
    // tonal stage then writes the first new frame.
    Rgba8Image frame;
    const Rgba8Image* current = &image;
    if (recipe.rotation_quarters % 4 != 0) {
        frame = rotated_quarters(image, recipe.rotation_quarters);
        current = &frame;
    }
    if (recipe.straighten != 0.0f) {
        frame = straightened(*current, recipe.straighten);
        current = &frame;
    }
    if (current->width != 0 && current->height != 0 && !current->pixels.empty()) {
        const auto& c = recipe.crop;
        const auto rect = geometry::crop_rect(current->width, current->height, c.x, c.y, c.width, c.height);
        if (rect.width != current->width || rect.height != current->height) {
            frame = geometry::copy_rect(*current, rect);
            current = &frame;
        }
    }
    if (current == &image) {
        frame = adjusted_copy(image, recipe);
    } else {
        adjust_into(frame, frame, recipe);
    }

    // NaN counts as different from 0 and as not above 0.
    const bool detail =
        recipe.clarity != 0.0f || recipe.noise_reduction != NoiseReduction::Off || recipe.sharpen.amount > 0.0f;
    if (detail) {
        Rgba8Image spare;
        details::noise_reduction_in_place(frame, spare, recipe.noise_reduction);
        details::clarity_in_place(frame, spare, recipe.clarity);
        details::sharpen_in_place(frame, spare, recipe.sharpen);
    }
    if (detail || recipe.vignette != 0.0f || recipe.grain > 0.0f) {
        effects::vignette_in_place(frame, recipe.vignette);
        effects::grain_in_place(frame, recipe.grain);
    }
    return frame;
}

}  // namespace kavelon_image
