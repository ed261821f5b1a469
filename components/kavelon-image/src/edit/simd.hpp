#pragma once
// Four-lane float and integer vectors (GCC vector extensions) for the hot
// pixel loops. Every kernel is written once as a template over the lane
// type, run on four pixels at a time and on single floats for the tail, so
// both paths perform the same IEEE operations in the same order.

#include <bit>
#include <cstdint>
#include <cstring>

#include "edit/pixel_math.hpp"

namespace kavelon_image::simd {

static_assert(std::endian::native == std::endian::little, "pixels are packed as little-endian words");

using f4 = float __attribute__((vector_size(16)));
using i4 = std::int32_t __attribute__((vector_size(16)));
using u4 = std::uint32_t __attribute__((vector_size(16)));

// Broadcast for either lane type.
template <class T>
inline T bc(float v) {
    return T{} + v;
}

// The selects of std::max / std::min, lane by lane.
template <class T>
inline T vmax(T a, T b) {
    return a < b ? b : a;
}
template <class T>
inline T vmin(T a, T b) {
    return b < a ? b : a;
}
template <class T>
inline T vabs(T d) {
    return d < 0.0f ? -d : d;
}
// Clamp into lo … hi; NaN gives lo (same as px::clampf).
template <class T>
inline T vclamp(T v, float lo, float hi) {
    v = v > lo ? v : bc<T>(lo);
    return v < hi ? v : bc<T>(hi);
}

inline f4 load(const float* p) {
    f4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, f4 v) { std::memcpy(p, &v, sizeof v); }
inline u4 load_px(const std::uint8_t* p) {
    u4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store_px(std::uint8_t* p, u4 v) { std::memcpy(p, &v, sizeof v); }

// Channel c (0 = R … 3 = A) of four packed pixels, as floats 0 … 255.
inline f4 channel(u4 px, int c) { return __builtin_convertvector(__builtin_convertvector((px >> (8 * c)) & 0xFFu, i4), f4); }

// Same rounding as px::round_u8 and px::trunc_u8, as words 0 … 255.
inline u4 round_u8(f4 v) { return __builtin_convertvector(__builtin_convertvector(vclamp(v + 0.49999997f, 0.0f, 255.0f), i4), u4); }
inline u4 trunc_u8(f4 v) { return __builtin_convertvector(__builtin_convertvector(vclamp(v, 0.0f, 255.0f), i4), u4); }

// New R, G, B over the alpha of `original`.
inline u4 pack(u4 original, u4 r, u4 g, u4 b) { return (original & 0xFF000000u) | r | (g << 8) | (b << 16); }

}  // namespace kavelon_image::simd
