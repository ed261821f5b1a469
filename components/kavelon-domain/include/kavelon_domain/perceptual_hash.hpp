#pragma once
// 64-bit difference hash of a frame's brightness and its distance measure.

#include <bit>
#include <compare>
#include <cstdint>

namespace kavelon_domain {

// Bit k (bit 0 least significant) is row k / 8, comparison k % 8 of the
// 9 x 8 brightness grid; set when brightness falls from left to right.
struct PerceptualHash {
    std::uint64_t bits = 0;

    constexpr auto operator<=>(const PerceptualHash&) const = default;
};

// Number of differing bits, 0 to 64.
constexpr std::uint32_t hamming_distance(PerceptualHash a, PerceptualHash b) {
    return static_cast<std::uint32_t>(std::popcount(a.bits ^ b.bits));
}

// How the 9 x 8 grid is sampled from a frame.
enum class HashAlgorithm : std::uint8_t {
    AreaAverage = 0,  // each cell is the mean of the pixels it covers
    PointSample = 1,  // each cell is one pixel
};

}  // namespace kavelon_domain
