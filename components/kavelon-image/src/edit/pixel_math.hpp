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
// Adding the float just below 0.5 and truncating rounds every value in
// 0 … 255 exactly (a plain + 0.5 would lift 0.49999997 to 1), and this form
// vectorises where a compare on the fraction does not.
inline std::uint8_t round_u8(float v) {
    return static_cast<std::uint8_t>(static_cast<int>(clampf(v + 0.49999997f, 0.0f, 255.0f)));
}

// Clamp into 0 … 255 (NaN gives 0), then truncate towards zero.
inline std::uint8_t trunc_u8(float v) { return static_cast<std::uint8_t>(static_cast<int>(clampf(v, 0.0f, 255.0f))); }

}  // namespace kavelon_image::px
