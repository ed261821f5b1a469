#pragma once
// Golden selections: disjoint sets of two or four neighbouring frames of a
// similar series, proposed for side-by-side comparison.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavelon_domain/perceptual_hash.hpp"

namespace kavelon_domain {

enum class GoldenMode : std::uint8_t {
    Complete = 0,  // a four may be any four neighbours of a series
    Strict = 1,    // a four only when all six of its pairs are within the threshold
};

enum class GoldenOrder : std::uint8_t {
    HottestFirst = 0,
    ColdestFirst = 1,
};

inline constexpr std::size_t GOLDEN_SMALL = 2;
inline constexpr std::size_t GOLDEN_LARGE = 4;

struct GoldenSelection {
    // 2 or 4 consecutive positions of one series, ascending.
    std::vector<std::size_t> indices;
    // 0..100; for a four, that of its largest pairwise distance.
    std::uint8_t temperature = 0;

    bool operator==(const GoldenSelection&) const = default;
};

namespace golden {

// 100 - floor(distance * 100 / 64); 100 for identical hashes, 0 at 64 bits.
constexpr std::uint8_t temperature(std::uint32_t distance) {
    const std::uint32_t d = distance < 64 ? distance : 64;
    return static_cast<std::uint8_t>(100 - d * 100 / 64);
}

// Covers as many frames of each series as possible, then prefers fours, then
// keeps the loosest set as warm as possible. Ordered hottest first, then by
// first position.
std::vector<GoldenSelection> golden_selections_with(std::span<const std::optional<PerceptualHash>> hashes,
                                                    std::uint32_t max_distance, GoldenMode mode);

// Stable: selections of equal temperature keep the order they came in.
std::vector<GoldenSelection> order_selections(std::vector<GoldenSelection> selections, GoldenOrder order);

}  // namespace golden
}  // namespace kavelon_domain
