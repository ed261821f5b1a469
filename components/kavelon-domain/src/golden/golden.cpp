/*
 * Picks sets of two or four neighbouring photos out of each run of similar hashes. for_each_series
 * cuts the list into runs, tile_series covers each run with sets that do not overlap, and
 * golden_selections_with sorts the sets of all runs together. The tiling is dynamic programming:
 * scores are worked out from the end of the run, then the recorded steps are followed from its
 * start. order_selections can later re-sort a finished list.
 */
#include "kavelon_domain/golden.hpp"

#include <algorithm>
#include <compare>
#include <numeric>

#include "golden/series_run.hpp"

namespace kavelon_domain::golden {
namespace {

// Larger is better in each place, compared in order.
struct Score {
    std::size_t covered = 0;
    // Decides between equal coverage: one set of four beats two pairs.
    std::size_t fours = 0;
    // Starting at the maximum makes it neutral in std::min, so the first set taken provides the
    // value.
    std::uint8_t coldest = 255;  // no set taken yet

    // Compares members in declaration order, so moving a member changes which tiling wins.
    auto operator<=>(const Score&) const = default;
};

enum class Step : std::uint8_t { Skip, Pair, Four };

// Checks all six pairs, not just neighbours. The four hashes must be present; inside a run of two
// or more they are, because continues_series demands both sides.
std::uint32_t largest_distance_of_four(const std::optional<PerceptualHash>* h) {
    std::uint32_t largest = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            largest = std::max(largest, hamming_distance(*h[i], *h[j]));
        }
    }
    return largest;
}

// Best tiling of one series [first, first + n) by a backward pass, then a
// forward walk of the recorded choices. `best` and `choice` are scratch.
void tile_series(std::span<const std::optional<PerceptualHash>> hashes, std::size_t first, std::size_t n,
                 std::uint32_t max_distance, GoldenMode mode, std::vector<Score>& best,
                 std::vector<Step>& choice, std::vector<GoldenSelection>& out) {
    const std::optional<PerceptualHash>* s = hashes.data() + first;
    // best[p] is the score of the photos from p to the end. The extra entry best[n] stands for
    // nothing left and lets the steps look ahead without a special case.
    best.assign(n + 1, Score{});
    choice.assign(n, Step::Skip);
    for (std::size_t p = n; p-- > 0;) {
        Score current = best[p + 1];
        Step step = Step::Skip;
        if (p + 2 <= n) {
            const Score& tail = best[p + 2];
            const Score pair{tail.covered + 2, tail.fours,
                             std::min(tail.coldest, temperature(hamming_distance(*s[p], *s[p + 1])))};
            // On a tie the set wins over skipping. In a run of three equally close photos, pairing
            // the first two or the last two scores the same, and the first two are taken.
            if (pair >= current) {
                current = pair;
                step = Step::Pair;
            }
        }
        if (p + 4 <= n) {
            const std::uint32_t largest = largest_distance_of_four(s + p);
            // Neighbours within max_distance can still drift apart: with steps of 3 the first and
            // fourth may differ by 9. Complete mode accepts such a four, otherwise the widest pair
            // must also be within the limit.
            if (mode == GoldenMode::Complete || largest <= max_distance) {
                const Score& tail = best[p + 4];
                const Score four{tail.covered + 4, tail.fours + 1,
                                 std::min(tail.coldest, temperature(largest))};
                if (four >= current) {
                    current = four;
                    step = Step::Four;
                }
            }
        }
        best[p] = current;
        choice[p] = step;
    }

    for (std::size_t p = 0; p < n;) {
        switch (choice[p]) {
            case Step::Skip:
                p += 1;
                break;
            case Step::Pair: {
                GoldenSelection sel;
                // p counts within the run; adding first gives the position in the full list.
                sel.indices = {first + p, first + p + 1};
                sel.temperature = temperature(hamming_distance(*s[p], *s[p + 1]));
                out.push_back(std::move(sel));
                p += 2;
                break;
            }
            case Step::Four: {
                GoldenSelection sel;
                sel.indices.resize(GOLDEN_LARGE);
                std::iota(sel.indices.begin(), sel.indices.end(), first + p);
                sel.temperature = temperature(largest_distance_of_four(s + p));
                out.push_back(std::move(sel));
                p += 4;
                break;
            }
        }
    }
}

}  // namespace

std::vector<GoldenSelection> golden_selections_with(std::span<const std::optional<PerceptualHash>> hashes,
                                                    std::uint32_t max_distance, GoldenMode mode) {
    std::vector<GoldenSelection> selections;
    // Scratch buffers kept outside the callback, so later runs can reuse their memory.
    std::vector<Score> best;
    std::vector<Step> choice;
    similar::detail::for_each_series(hashes, max_distance, [&](std::size_t first, std::size_t end) {
        if (end - first >= GOLDEN_SMALL) {
            tile_series(hashes, first, end - first, max_distance, mode, best, choice, selections);
        }
    });
    std::stable_sort(selections.begin(), selections.end(),
                     [](const GoldenSelection& a, const GoldenSelection& b) {
                         // Higher temperature first; equal ones follow their place in the list.
                         // Sets never share a photo, so the front index settles every tie.
                         if (a.temperature != b.temperature) return a.temperature > b.temperature;
                         return a.indices.front() < b.indices.front();
                     });
    return selections;
}

// Both directions use a stable sort, so sets of equal temperature keep their incoming order.
// Coldest first is therefore not simply the reverse of hottest first.
std::vector<GoldenSelection> order_selections(std::vector<GoldenSelection> selections, GoldenOrder order) {
    if (order == GoldenOrder::HottestFirst) {
        std::stable_sort(
            selections.begin(), selections.end(),
            [](const GoldenSelection& a, const GoldenSelection& b) { return a.temperature > b.temperature; });
    } else {
        std::stable_sort(
            selections.begin(), selections.end(),
            [](const GoldenSelection& a, const GoldenSelection& b) { return a.temperature < b.temperature; });
    }
    return selections;
}

}  // namespace kavelon_domain::golden
