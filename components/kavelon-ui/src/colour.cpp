/*
 * Turns premultiplied 8-bit colours into the straight-alpha packed form the toolkit blends, with
 * zero alpha answered first because the conversion divides by it.
 */
#include "kavelon_ui/colour.hpp"

#include <algorithm>

namespace kavelon_ui {

namespace {

std::uint8_t unmultiply(std::uint8_t channel, std::uint8_t alpha) {
    // Adding half of alpha rounds to nearest: 64 at alpha 128 gives 16384 / 128 = 128.
    const unsigned straight = (channel * 255u + alpha / 2u) / alpha;
    // A channel larger than its alpha comes out above 255 and would wrap in the cast.
    return static_cast<std::uint8_t>(std::min(straight, 255u));
}

}  // namespace

ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return IM_COL32(0, 0, 0, 0);
    return IM_COL32(unmultiply(r, a), unmultiply(g, a), unmultiply(b, a), a);
}

}  // namespace kavelon_ui
