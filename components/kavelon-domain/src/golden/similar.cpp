/*
 * Splits the list of hashes into consecutive runs and returns the positions of each, so every
 * position falls in exactly one group; an entry without a hash is a group of its own.
 */
#include "kavelon_domain/similar.hpp"

#include <numeric>

#include "golden/series_run.hpp"

namespace kavelon_domain::similar {

std::vector<SimilarGroup> group_similar(std::span<const std::optional<PerceptualHash>> hashes,
                                        std::uint32_t threshold) {
    std::vector<SimilarGroup> groups;
    detail::for_each_series(hashes, threshold, [&](std::size_t first, std::size_t end) {
        SimilarGroup group;
        group.indices.resize(end - first);
        std::iota(group.indices.begin(), group.indices.end(), first);
        groups.push_back(std::move(group));
    });
    return groups;
}

}  // namespace kavelon_domain::similar
