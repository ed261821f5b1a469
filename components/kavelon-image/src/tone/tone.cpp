#include <cmath>

#include "edit/pixel_math.hpp"
#include "tone/tone_rows.hpp"

namespace kavelon_image::tone {
namespace {

float slider(float v) { return std::isnan(v) ? 0.0f : px::clampf(v, -1.0f, 1.0f); }

inline float luma(float r, float g, float b) { return (0.2126f * r + 0.7152f * g) + 0.0722f * b; }

}  // namespace

Params Params::from(const kavelon_domain::EditRecipe& recipe) {
    Params p;
    p.exposure = slider(recipe.exposure);
    p.highlights = slider(recipe.highlights);
    p.shadows = slider(recipe.shadows);
    p.white_point = slider(recipe.white_point);
    p.black_point = slider(recipe.black_point);
    p.saturation = slider(recipe.saturation);
    p.vibrance = slider(recipe.vibrance);
    p.temperature = slider(recipe.temperature);
    p.tint = slider(recipe.tint);
    p.exposure_gain = std::exp2(2.0f * p.exposure);
    return p;
}

bool Params::neutral() const {
    return exposure == 0 && highlights == 0 && shadows == 0 && white_point == 0 && black_point == 0 &&
           saturation == 0 && vibrance == 0 && temperature == 0 && tint == 0;
}

void apply_rows(const Params& p, float* __restrict r, float* __restrict g, float* __restrict b, std::size_t n) {
    if (p.exposure != 0) {
        const float k = p.exposure_gain;
        for (std::size_t i = 0; i < n; ++i) {
            r[i] *= k;
            g[i] *= k;
            b[i] *= k;
        }
    }
    if (p.highlights != 0 || p.shadows != 0) {
        const float hi = p.highlights, sh = p.shadows;
        for (std::size_t i = 0; i < n; ++i) {
            const float l = luma(r[i], g[i], b[i]);
            const float d = 1.0f - l;
            const float add = (l * l * hi + d * d * sh) * 0.35f;
            r[i] += add;
            g[i] += add;
            b[i] += add;
        }
    }
    const float bp = p.black_point * 0.2f, wp = p.white_point * 0.2f;
    if (bp != 0 || wp != 0) {
        const float span = 1.0f - bp, top = 1.0f - wp;
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = ((r[i] - bp) / span) / top;
            g[i] = ((g[i] - bp) / span) / top;
            b[i] = ((b[i] - bp) / span) / top;
        }
    }
    if (p.saturation != 0 || p.vibrance != 0) {
        const float base = 1.0f + p.saturation, vib = p.vibrance;
        for (std::size_t i = 0; i < n; ++i) {
            const float l = luma(r[i], g[i], b[i]);
            const float mx = std::max(std::max(r[i], g[i]), b[i]);
            const float mn = std::min(std::min(r[i], g[i]), b[i]);
            // The division runs unconditionally so the loop stays branch-free.
            const float ratio = (mx - mn) / (mx > 0.0f ? mx : 1.0f);
            const float s = mx <= 0.0f ? 0.0f : ratio;
            const float k = std::max(base + vib * (1.0f - s), 0.0f);
            r[i] = (r[i] - l) * k + l;
            g[i] = (g[i] - l) * k + l;
            b[i] = (b[i] - l) * k + l;
        }
    }
    if (p.temperature != 0) {
        const float t = 0.15f * p.temperature;
        for (std::size_t i = 0; i < n; ++i) {
            r[i] += t;
            b[i] -= t;
        }
    }
    if (p.tint != 0) {
        const float t = 0.15f * p.tint, half = t * 0.5f;
        for (std::size_t i = 0; i < n; ++i) {
            r[i] += half;
            b[i] += half;
            g[i] -= t;
        }
    }
}

Rgb apply(const kavelon_domain::EditRecipe& recipe, Rgb rgb) {
    apply_rows(Params::from(recipe), &rgb.r, &rgb.g, &rgb.b, 1);
    return rgb;
}

}  // namespace kavelon_image::tone
