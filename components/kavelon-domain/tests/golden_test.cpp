/*
 * Checks how frames are split into series of similar neighbours and how each series is tiled with
 * pairs and fours. Hash lists come from chain or from a fixed-seed generator, go through
 * group_similar or golden_selections_with, and are reduced to bare positions for comparison. The
 * hand-made cases pin down thresholds, ties and ordering; the last two tests check the tiling
 * against a brute-force search and check structural rules on a long mixed list.
 */
#include "kavelon_domain/golden.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "kavelon_domain/similar.hpp"

namespace kavelon_domain {
namespace {

using Hashes = std::vector<std::optional<PerceptualHash>>;
using Positions = std::vector<std::size_t>;

// Shifting a 64-bit value by 64 is undefined, so a full mask needs its own branch. low_bits(3) is
// 0b111.
std::uint64_t low_bits(std::uint32_t n) { return n >= 64 ? ~0ULL : (1ULL << n) - 1; }

// Hashes whose neighbours differ by the given distances, each step flipping
// bits no earlier step touched, so distances between non-neighbours add up.
Hashes chain(const std::vector<std::uint32_t>& steps) {
    // The first hash is zero, so n steps give n + 1 hashes. For steps {3, 12} they are 0, 0x7 and
    // 0x7FFF, with distances 3 and 12 between neighbours and 15 between the ends.
    Hashes out{PerceptualHash{0}};
    std::uint64_t bits = 0;
    std::uint32_t used = 0;
    for (std::uint32_t d : steps) {
        // The steps must add up to no more than 64 bits: beyond that the mask runs off the top and
        // distances come out too small, and a shift by 64 or more is undefined.
        bits ^= low_bits(d) << used;
        used += d;
        out.push_back(PerceptualHash{bits});
    }
    return out;
}

std::vector<Positions> series_of(const std::vector<SimilarGroup>& groups) {
    std::vector<Positions> out;
    for (const auto& g : groups) out.push_back(g.indices);
    return out;
}

std::vector<Positions> positions_of(const std::vector<GoldenSelection>& selections) {
    std::vector<Positions> out;
    for (const auto& s : selections) out.push_back(s.indices);
    return out;
}

TEST(PerceptualHash, HammingDistanceCountsDifferingBits) {
    EXPECT_EQ(hamming_distance(PerceptualHash{0}, PerceptualHash{0}), 0u);
    EXPECT_EQ(hamming_distance(PerceptualHash{0b1011}, PerceptualHash{0b0001}), 2u);
    EXPECT_EQ(hamming_distance(PerceptualHash{0}, PerceptualHash{~0ULL}), 64u);
}

// The values fit 100 minus the floor of 100 * distance / 64. Distance 1 loses 1.56, floored to 1,
// which leaves 99; distance 10 loses 15.6, floored to 15, which leaves 85. Flooring the final
// result instead would give 98 and 84.
TEST(GoldenTemperature, UsesIntegerFloor) {
    struct Case {
        std::uint32_t distance;
        std::uint8_t temperature;
    };
    for (const Case c : {Case{0, 100}, Case{1, 99}, Case{10, 85}, Case{32, 50}, Case{63, 2}, Case{64, 0}}) {
        EXPECT_EQ(golden::temperature(c.distance), c.temperature) << c.distance;
    }
}

TEST(SimilarSeries, EmptyAndUnhashedLists) {
    EXPECT_TRUE(similar::group_similar({}, 10).empty());
    EXPECT_TRUE(golden::golden_selections_with({}, 10, GoldenMode::Complete).empty());

    // Three missing hashes. Each frame still gets a series of its own, but a series of one is too
    // short for a selection.
    const Hashes none(3);
    EXPECT_EQ(series_of(similar::group_similar(none, 64)), (std::vector<Positions>{{0}, {1}, {2}}));
    EXPECT_TRUE(golden::golden_selections_with(none, 64, GoldenMode::Complete).empty());
}

TEST(SimilarSeries, ThresholdIsInclusiveAndOnlyNeighboursCount) {
    const Hashes abc = chain({3, 12});
    EXPECT_EQ(series_of(similar::group_similar(abc, 10)), (std::vector<Positions>{{0, 1}, {2}}));
    // At threshold 12 the second step just fits, so all three frames join although the ends are 15
    // bits apart.
    EXPECT_EQ(series_of(similar::group_similar(abc, 12)), (std::vector<Positions>{{0, 1, 2}}));
    EXPECT_EQ(series_of(similar::group_similar(abc, 11)), (std::vector<Positions>{{0, 1}, {2}}));

    // Ends of a series may lie far apart.
    const Hashes drift = chain({8, 8, 8, 8});
    EXPECT_EQ(series_of(similar::group_similar(drift, 10)), (std::vector<Positions>{{0, 1, 2, 3, 4}}));
}

// Threshold 64 accepts every possible distance, so only the missing hash can cause the split.
// Position 2 stays in the series list as a single frame but is absent from the selections.
TEST(SimilarSeries, MissingHashAlwaysSplits) {
    const PerceptualHash h{42};
    const Hashes hashes{h, h, std::nullopt, h, h};
    EXPECT_EQ(series_of(similar::group_similar(hashes, 64)), (std::vector<Positions>{{0, 1}, {2}, {3, 4}}));
    EXPECT_EQ(positions_of(golden::golden_selections_with(hashes, 64, GoldenMode::Complete)),
              (std::vector<Positions>{{0, 1}, {3, 4}}));
}

TEST(GoldenSelections, PairTemperatureFollowsDistance) {
    // Threshold 64 keeps even fully opposite hashes in one series, so the pair at distance 64 is
    // still selected, with temperature 0.
    for (std::uint32_t d : {0u, 10u, 64u}) {
        const Hashes pair{PerceptualHash{0}, PerceptualHash{low_bits(d)}};
        const auto sel = golden::golden_selections_with(pair, 64, GoldenMode::Complete);
        ASSERT_EQ(sel.size(), 1u);
        EXPECT_EQ(sel[0].indices, (Positions{0, 1}));
        EXPECT_EQ(sel[0].temperature, golden::temperature(d));
    }
}

// Cases run at threshold 10. Complete mode accepts a four whatever its spread; strict mode needs
// its widest pair within the threshold, so steps {4, 4, 4} with ends 12 apart fall back to two
// pairs, while {4, 3, 3} with ends exactly 10 apart stay a four. For equal coverage a four beats
// two pairs, then the warmer choice wins, then the earlier one.
TEST(GoldenSelections, ShortSeriesShapes) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> steps;
        GoldenMode mode;
        std::vector<Positions> expected;
    };
    const std::vector<Case> cases{
        {"three frames, tie: first pair", {2, 2}, GoldenMode::Complete, {{0, 1}}},
        {"three frames: warmer second pair", {5, 2}, GoldenMode::Complete, {{1, 2}}},
        {"four drifting frames, complete: one four", {4, 4, 4}, GoldenMode::Complete, {{0, 1, 2, 3}}},
        {"four drifting frames, strict: two pairs", {4, 4, 4}, GoldenMode::Strict, {{0, 1}, {2, 3}}},
        {"four tight frames, strict: one four", {1, 1, 1}, GoldenMode::Strict, {{0, 1, 2, 3}}},
        {"four frames, strict, widest pair at the threshold: one four",
         {4, 3, 3},
         GoldenMode::Strict,
         {{0, 1, 2, 3}}},
        {"five frames, tie: first four", {1, 1, 1, 1}, GoldenMode::Complete, {{0, 1, 2, 3}}},
        {"five frames: warmer last four", {6, 1, 1, 1}, GoldenMode::Complete, {{1, 2, 3, 4}}},
        {"six frames: a four and a pair", {1, 1, 1, 1, 1}, GoldenMode::Complete, {{0, 1, 2, 3}, {4, 5}}},
    };
    for (const Case& c : cases) {
        const auto sel = golden::golden_selections_with(chain(c.steps), 10, c.mode);
        auto got = positions_of(sel);
        // Selections arrive by temperature, not position. In the six-frame case the pair at
        // distance 1 (99) comes before the four whose ends are 3 apart (96), so both are sorted
        // before comparing.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(GoldenSelections, FourTemperatureIsThatOfItsLargestPairwiseDistance) {
    // Neighbours 4 apart, ends 12 apart.
    const auto sel = golden::golden_selections_with(chain({4, 4, 4}), 10, GoldenMode::Complete);
    ASSERT_EQ(sel.size(), 1u);
    // temperature(12) is 82, whereas the neighbour distance of 4 would give 94.
    EXPECT_EQ(sel[0].temperature, golden::temperature(12));
}

// The two possible fours span 6 + 4 + 1 = 11 and 4 + 1 + 9 = 14 bits, both over 10. The chosen
// pairs have temperatures 99 and 91; either other tiling would contain the 9-bit pair at 86.
TEST(GoldenSelections, PrefersWarmerColdestSetOnEqualCoverage) {
    // Five frames, no four within the threshold in strict mode; every tiling
    // of two pairs covers four frames, and only 0-1 with 2-3 avoids the
    // 9-bit step.
    const auto sel = golden::golden_selections_with(chain({6, 4, 1, 9}), 10, GoldenMode::Strict);
    EXPECT_EQ(positions_of(sel), (std::vector<Positions>{{2, 3}, {0, 1}}));
    EXPECT_EQ(sel[0].temperature, golden::temperature(1));
    EXPECT_EQ(sel[1].temperature, golden::temperature(6));
}

// The missing hashes at positions 2 and 5 separate three pairs: 0-1 and 6-7 at distance 6, and 3-4
// at distance 0.
TEST(GoldenSelections, OrderedHottestFirstThenByPosition) {
    // Series: (0,1) at distance 6, (2) alone, (3,4) at distance 0, (5,6) at 6.
    const Hashes hashes{PerceptualHash{0},    PerceptualHash{low_bits(6)},
                        std::nullopt,         PerceptualHash{7},
                        PerceptualHash{7},    std::nullopt,
                        PerceptualHash{0xF0}, PerceptualHash{0xF0 ^ low_bits(6)}};
    const auto sel = golden::golden_selections_with(hashes, 10, GoldenMode::Complete);
    EXPECT_EQ(positions_of(sel), (std::vector<Positions>{{3, 4}, {0, 1}, {6, 7}}));

    // Coldest first is not a plain reversal: the two pairs of equal temperature keep ascending
    // positions in both orders, which is why sorting back restores the first list exactly.
    const auto coldest = golden::order_selections(sel, GoldenOrder::ColdestFirst);
    EXPECT_EQ(positions_of(coldest), (std::vector<Positions>{{0, 1}, {6, 7}, {3, 4}}));
    const auto back = golden::order_selections(coldest, GoldenOrder::HottestFirst);
    EXPECT_EQ(back, sel);
}

// Score of a tiling as (covered, fours, coldest), larger better.
struct TilingScore {
    std::size_t covered = 0;
    std::size_t fours = 0;
    // Starts above the highest temperature, 100, so the first set taken always lowers it.
    std::uint32_t coldest = 255;
    auto operator<=>(const TilingScore&) const = default;
};

// Every tiling of one series [0, n), scored by brute force.
TilingScore best_tiling(const Hashes& h, std::size_t p, std::uint32_t max_distance, GoldenMode mode) {
    if (p >= h.size()) return {};
    TilingScore best = best_tiling(h, p + 1, max_distance, mode);
    if (p + 2 <= h.size()) {
        // A pair needs no threshold check because the caller passes a single series, whose
        // neighbours are already within it.
        TilingScore t = best_tiling(h, p + 2, max_distance, mode);
        t.covered += 2;
        t.coldest =
            std::min<std::uint32_t>(t.coldest, golden::temperature(hamming_distance(*h[p], *h[p + 1])));
        best = std::max(best, t);
    }
    if (p + 4 <= h.size()) {
        std::uint32_t largest = 0;
        for (std::size_t i = p; i < p + 4; ++i)
            for (std::size_t j = i + 1; j < p + 4; ++j)
                largest = std::max(largest, hamming_distance(*h[i], *h[j]));
        if (mode == GoldenMode::Complete || largest <= max_distance) {
            TilingScore t = best_tiling(h, p + 4, max_distance, mode);
            t.covered += 4;
            t.fours += 1;
            t.coldest = std::min<std::uint32_t>(t.coldest, golden::temperature(largest));
            best = std::max(best, t);
        }
    }
    return best;
}

TEST(GoldenSelections, TilingIsOptimalAgainstExhaustiveSearch) {
    std::uint64_t state = 0x243F6A8885A308D3ULL;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator with a power-of-two modulus repeat quickly, so only the
        // upper 31 bits are used. The fixed seed makes each run test the same series.
        return state >> 33;
    };
    for (int round = 0; round < 300; ++round) {
        // One series: neighbours within the threshold, small random steps.
        const std::size_t n = 2 + next() % 9;
        Hashes h{PerceptualHash{next()}};
        while (h.size() < n) {
            std::uint64_t bits = h.back()->bits;
            // At most 5 flips per step keep neighbours within the threshold of 10, so the whole
            // list is one series, as best_tiling requires. Flips that hit the same bit cancel out,
            // so a distance may be smaller or 0.
            for (std::uint64_t k = next() % 6; k > 0; --k) bits ^= 1ULL << (next() % 64);
            h.push_back(PerceptualHash{bits});
        }
        for (GoldenMode mode : {GoldenMode::Complete, GoldenMode::Strict}) {
            const auto sel = golden::golden_selections_with(h, 10, mode);
            // Scores are compared rather than positions, since different tilings can tie for the
            // best.
            TilingScore got;
            for (const auto& s : sel) {
                got.covered += s.indices.size();
                got.fours += s.indices.size() == GOLDEN_LARGE ? 1 : 0;
                got.coldest = std::min<std::uint32_t>(got.coldest, s.temperature);
            }
            EXPECT_EQ(got, best_tiling(h, 0, 10, mode)) << "round " << round << " n " << n;
        }
    }
}

TEST(GoldenSelections, SelectionsAreDisjointAndInsideOneSeries) {
    Hashes hashes;
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 400; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // About one frame in sixteen has no hash, which breaks the list into separate series.
        if (state >> 60 == 0) {
            hashes.push_back(std::nullopt);
        } else {
            // Mostly small steps so series form.
            const std::uint64_t prev = hashes.empty() || !hashes.back() ? 0 : hashes.back()->bits;
            // state >> 40 leaves 24 bits, and combining three shifted copies keeps roughly one in
            // eight of them. Steps are therefore about 3 bits on average, though some can exceed
            // the threshold and split a series too.
            hashes.push_back(PerceptualHash{prev ^ ((state >> 20) & (state >> 40) & (state >> 7))});
        }
    }
    for (GoldenMode mode : {GoldenMode::Complete, GoldenMode::Strict}) {
        const auto groups = similar::group_similar(hashes, 10);
        // Maps each position to its series number, so a selection that crosses a boundary shows up
        // as two different numbers.
        std::vector<std::size_t> series_of_pos(hashes.size());
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t i : groups[g].indices) series_of_pos[i] = g;

        std::vector<bool> used(hashes.size(), false);
        const auto sel = golden::golden_selections_with(hashes, 10, mode);
        ASSERT_FALSE(sel.empty());
        for (std::size_t k = 0; k < sel.size(); ++k) {
            const auto& s = sel[k];
            ASSERT_TRUE(s.indices.size() == GOLDEN_SMALL || s.indices.size() == GOLDEN_LARGE);
            for (std::size_t j = 0; j < s.indices.size(); ++j) {
                EXPECT_EQ(s.indices[j], s.indices[0] + j);
                EXPECT_FALSE(used[s.indices[j]]);
                used[s.indices[j]] = true;
                EXPECT_EQ(series_of_pos[s.indices[j]], series_of_pos[s.indices[0]]);
            }
            if (k > 0) {
                const auto& p = sel[k - 1];
                // Strictly ordered: falling temperature, and for equal temperatures a rising first
                // position.
                EXPECT_TRUE(p.temperature > s.temperature ||
                            (p.temperature == s.temperature && p.indices[0] < s.indices[0]));
            }
        }
    }
}

}  // namespace
}  // namespace kavelon_domain
