#pragma once
// Channel rounding shared by every pixel step. Written without library
// calls so that loops using them vectorise.

#include <algorithm>
#include <cstdint>

namespace kavelon_image::px {

// Clamp into lo … hi; NaN gives lo. Plain selects so loops if-convert.
inline float clampf(float v, float lo, float hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

// Clamp into 0 … 255 (NaN gives 0), then round half away from zero.
// Exact: for v >= 0, v - trunc(v) is representable.
inline std::uint8_t round_u8(float v) {
    v = clampf(v, 0.0f, 255.0f);
    int i = static_cast<int>(v);
    float frac = v - static_cast<float>(i);
    return static_cast<std::uint8_t>(i + (frac >= 0.5f ? 1 : 0));
}

// Clamp into 0 … 255 (NaN gives 0), then truncate towards zero.
inline std::uint8_t trunc_u8(float v) { return static_cast<std::uint8_t>(static_cast<int>(clampf(v, 0.0f, 255.0f))); }

// Round half away from zero for any finite value inside the int range.
inline float round_half_away(float v) {
    float a = v < 0.0f ? -v : v;
    float t = static_cast<float>(static_cast<long long>(a));
    float r = (a - t >= 0.5f) ? t + 1.0f : t;
    return v < 0.0f ? -r : r;
}

}  // namespace kavelon_image::px
