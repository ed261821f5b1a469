#pragma once
// Series of similar neighbouring frames, cut from the gallery order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavelon_domain/perceptual_hash.hpp"

namespace kavelon_domain {

// One series: consecutive, ascending gallery positions; never empty.
struct SimilarGroup {
    std::vector<std::size_t> indices;

    bool operator==(const SimilarGroup&) const = default;
};

namespace similar {

// Partitions positions 0..n-1 into runs where each frame is within
// `threshold` of the one before it. A frame without a hash stands alone and
// the frame after it starts a new run.
std::vector<SimilarGroup> group_similar(std::span<const std::optional<PerceptualHash>> hashes,
                                        std::uint32_t threshold);

}  // namespace similar
}  // namespace kavelon_domain
