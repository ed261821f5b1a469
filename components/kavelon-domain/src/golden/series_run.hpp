#pragma once
// The one rule that decides where a similar series ends, shared by the series
// and the golden selections so both always agree.

#include <cstddef>
#include <optional>
#include <span>

#include "kavelon_domain/perceptual_hash.hpp"

namespace kavelon_domain::similar::detail {

inline bool continues_series(const std::optional<PerceptualHash>& previous,
                             const std::optional<PerceptualHash>& current, std::uint32_t threshold) {
    return previous && current && hamming_distance(*previous, *current) <= threshold;
}

// Calls visit(first, end) for every run [first, end) of the partition.
template <class Visit>
void for_each_series(std::span<const std::optional<PerceptualHash>> hashes, std::uint32_t threshold,
                     Visit&& visit) {
    std::size_t first = 0;
    for (std::size_t i = 1; i <= hashes.size(); ++i) {
        if (i == hashes.size() || !continues_series(hashes[i - 1], hashes[i], threshold)) {
            visit(first, i);
            first = i;
        }
    }
}

}  // namespace kavelon_domain::similar::detail
