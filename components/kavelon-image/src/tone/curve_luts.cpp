/*
 * Bakes the tone curves into one 256-entry table per channel and maps float planes through them
 * with linear interpolation. Each table already combines the shared curve with the channel's own,
 * so a value needs one lookup step. Mapping does not test `active`; callers have to do that.
 */
#include "kavelon_image/curve_luts.hpp"

#include <cmath>

#include "edit/pixel_math.hpp"
#include "edit/simd.hpp"
#include "tone/tone_rows.hpp"

namespace kavelon_image {
namespace {

// Works in place. The tail loop repeats the vector arithmetic for the last n % 4 values. An input
// of 0.5 becomes 127.5 and lands halfway between entries 127 and 128.
void map_plane(const std::array<float, 256>& t, float* __restrict v, std::size_t n) {
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const simd::f4 x = simd::vclamp(simd::load(v + k), 0.0f, 1.0f) * 255.0f;
        const simd::i4 i = __builtin_convertvector(x, simd::i4);  // x >= 0: truncation is the floor
        // Capping at 254 keeps `j` inside the table: for x = 255 both indices are 255 and the
        // result is the last entry.
        const simd::i4 j = (i < 254 ? i : simd::i4{} + 254) + 1;
        const simd::f4 ti{t[i[0]], t[i[1]], t[i[2]], t[i[3]]};
        const simd::f4 tj{t[j[0]], t[j[1]], t[j[2]], t[j[3]]};
        simd::store(v + k, ti + (tj - ti) * (x - __builtin_convertvector(i, simd::f4)));
    }
    for (; k < n; ++k) {
        const float x = px::clampf(v[k], 0.0f, 1.0f) * 255.0f;
        const int i = static_cast<int>(x);  // x >= 0: truncation is the floor
        const int j = (i < 254 ? i : 254) + 1;
        v[k] = t[i] + (t[j] - t[i]) * (x - static_cast<float>(i));
    }
}

}  // namespace

CurveLuts CurveLuts::build(const kavelon_domain::ToneCurves& curves) {
    CurveLuts luts;
    if (curves.is_identity()) return luts;
    luts.active = true;
    const kavelon_domain::ToneCurve* channels[3] = {&curves.red, &curves.green, &curves.blue};
    for (int i = 0; i < 256; ++i) {
        const float x = std::min(1.0f, static_cast<float>(i) / 255.0f);
        float y = curves.rgb.evaluate(x);
        // NaN is replaced before the clamp, so the channel curves get a number.
        if (std::isnan(y)) y = 0.0f;
        const float z = px::clampf(y, 0.0f, 1.0f);
        // The shared curve runs first and its clamped result feeds the channel curve; swapping
        // them would change the picture.
        for (int c = 0; c < 3; ++c) luts.tables[c][i] = channels[c]->evaluate(z);
    }
    return luts;
}

tone::Rgb CurveLuts::apply(const CurveLuts& luts, tone::Rgb rgb) {
    tone::apply_curve_rows(luts, &rgb.r, &rgb.g, &rgb.b, 1);
    return rgb;
}

namespace tone {

void apply_curve_rows(const CurveLuts& luts, float* r, float* g, float* b, std::size_t n) {
    map_plane(luts.tables[0], r, n);
    map_plane(luts.tables[1], g, n);
    map_plane(luts.tables[2], b, n);
}

}  // namespace tone
}  // namespace kavelon_image
