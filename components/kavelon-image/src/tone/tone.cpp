/*
 * Turns the recipe's sliders into parameters and applies them to three colour planes in place. The
 * steps run in a fixed order: exposure, highlights and shadows, black and white points, saturation
 * and vibrance, temperature, tint. Each step works on the result of the one before, with no
 * clamping in between, so values may leave 0 to 1 and the order affects the outcome. A step whose
 * sliders are zero is skipped.
 */
#include <cmath>
#include <type_traits>

#include "edit/pixel_math.hpp"
#include "edit/simd.hpp"
#include "tone/tone_rows.hpp"

namespace kavelon_image::tone {
namespace {

float slider(float v) { return std::isnan(v) ? 0.0f : px::clampf(v, -1.0f, 1.0f); }

// A template, so that single floats and four-lane vectors share one formula. The weights add up to
// 1, so a grey keeps its own value as luma, up to rounding.
template <class T>
inline T luma(T r, T g, T b) {
    return (0.2126f * r + 0.7152f * g) + 0.0722f * b;
}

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
    // A full slider is two stops: 1 gives a gain of 4, -1 gives 0.25.
    p.exposure_gain = std::exp2(2.0f * p.exposure);
    return p;
}

// Tests the sliders only, since the gain follows from exposure. A new slider has to be added here
// as well.
bool Params::neutral() const {
    return exposure == 0 && highlights == 0 && shadows == 0 && white_point == 0 && black_point == 0 &&
           saturation == 0 && vibrance == 0 && temperature == 0 && tint == 0;
}

namespace {

// body(r, g, b) on every element of the three planes, four at a time.
template <class Body>
void for_lanes(float* r, float* g, float* b, std::size_t n, Body body) {
    // `body` is called with vectors here and with floats for the remainder, so it must compile for
    // both.
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        simd::f4 vr = simd::load(r + i), vg = simd::load(g + i), vb = simd::load(b + i);
        body(vr, vg, vb);
        simd::store(r + i, vr);
        simd::store(g + i, vg);
        simd::store(b + i, vb);
    }
    for (; i < n; ++i) body(r[i], g[i], b[i]);
}

}  // namespace

void apply_rows(const Params& p, float* r, float* g, float* b, std::size_t n) {
    if (p.exposure != 0) {
        const float k = p.exposure_gain;
        for_lanes(r, g, b, n, [k](auto& vr, auto& vg, auto& vb) {
            vr *= k;
            vg *= k;
            vb *= k;
        });
    }
    if (p.highlights != 0 || p.shadows != 0) {
        const float hi = p.highlights, sh = p.shadows;
        for_lanes(r, g, b, n, [hi, sh](auto& vr, auto& vg, auto& vb) {
            const auto l = luma(vr, vg, vb);
            const auto d = 1.0f - l;
            // The squares favour bright pixels for highlights and dark ones for shadows. At l =
            // 0.5 a full highlights slider adds 0.25 * 0.35 = 0.0875. All three channels get the
            // same amount, which keeps their differences.
            const auto add = (l * l * hi + d * d * sh) * 0.35f;
            vr += add;
            vg += add;
            vb += add;
        });
    }
    // Scaling by 0.2 keeps both divisors below between 0.8 and 1.2, so neither reaches zero. With
    // the black point at 1, an input of 0.2 maps to 0 and 1 stays 1.
    const float bp = p.black_point * 0.2f, wp = p.white_point * 0.2f;
    if (bp != 0 || wp != 0) {
        const float span = 1.0f - bp, top = 1.0f - wp;
        for_lanes(r, g, b, n, [bp, span, top](auto& vr, auto& vg, auto& vb) {
            vr = ((vr - bp) / span) / top;
            vg = ((vg - bp) / span) / top;
            vb = ((vb - bp) / span) / top;
        });
    }
    if (p.saturation != 0 || p.vibrance != 0) {
        const float base = 1.0f + p.saturation, vib = p.vibrance;
        for_lanes(r, g, b, n, [base, vib](auto& vr, auto& vg, auto& vb) {
            using T = std::remove_reference_t<decltype(vr)>;
            const T l = luma(vr, vg, vb);
            const T mx = simd::vmax(simd::vmax(vr, vg), vb);
            const T mn = simd::vmin(simd::vmin(vr, vg), vb);
            // The division runs on every lane; lanes with mx <= 0 drop it.
            const T ratio = (mx - mn) / (mx > 0.0f ? mx : simd::bc<T>(1.0f));
            const T s = mx <= 0.0f ? T{} : ratio;
            // Vibrance acts more strongly on muted colours: for (0.8, 0.4, 0.4) s is 0.5, so
            // vibrance 1 alone gives k = 1.5. The floor at zero stops a negative k from inverting
            // colours, as when both sliders are -1 on a grey.
            const T k = simd::vmax(base + vib * (1.0f - s), T{});
            vr = (vr - l) * k + l;
            vg = (vg - l) * k + l;
            vb = (vb - l) * k + l;
        });
    }
    if (p.temperature != 0) {
        const float t = 0.15f * p.temperature;
        for_lanes(r, g, b, n, [t](auto& vr, auto&, auto& vb) {
            vr += t;
            vb -= t;
        });
    }
    if (p.tint != 0) {
        // Red and blue together gain what green loses, so the sum of the channels stays the same.
        const float t = 0.15f * p.tint, half = t * 0.5f;
        for_lanes(r, g, b, n, [t, half](auto& vr, auto& vg, auto& vb) {
            vr += half;
            vb += half;
            vg -= t;
        });
    }
}

// One pixel goes through the scalar remainder of the row code, so the formulas exist only once.
Rgb apply(const kavelon_domain::EditRecipe& recipe, Rgb rgb) {
    apply_rows(Params::from(recipe), &rgb.r, &rgb.g, &rgb.b, 1);
    return rgb;
}

}  // namespace kavelon_image::tone
