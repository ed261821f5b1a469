/*
 * Specifies the tone curve, a fixed array of points ordered by x with a separate length, and the
 * interpolation through it. insert_sorted orders points without clamping them, add_point also
 * enforces end points and spacing, and from_record cleans up a stored list. Evaluation derives a
 * tangent at each point from its neighbours, so that rising points give a rising curve. Equality
 * compares the whole array, so removal and from_record must leave the slots past the length at
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kavelon_domain/edits/curves.hpp"

namespace kavelon_domain {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Goes through insert_sorted, so the points end up ordered by x whatever order they are listed in.
ToneCurve curve_of(std::initializer_list<CurvePoint> pts) {
    ToneCurve c;
    for (const auto& p : pts) c.insert_sorted(p.x, p.y);
    return c;
}

// A leftover point in the unused tail would make two otherwise equal curves compare as different.
void expect_slots_zero_from(const ToneCurve& c, std::size_t from) {
    for (std::size_t i = from; i < kCurveCapacity; ++i) {
        EXPECT_EQ(c.points[i].x, 0.0f) << i;
        EXPECT_EQ(c.points[i].y, 0.0f) << i;
    }
}

struct EvalCase {
    const char* name;
    std::vector<CurvePoint> points;
    float x;
    float expected;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
    // bytes.
    friend void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }
};

class CurveEvaluate : public ::testing::TestWithParam<EvalCase> {};

TEST_P(CurveEvaluate, GivesExpectedLevel) {
    const auto& c = GetParam();
    ToneCurve curve;
    for (const auto& p : c.points) curve.insert_sorted(p.x, p.y);
    // rise_quarter lies halfway between (0, 0) and (0.5, 0.8), where the tangents are 1.6 and
    // 0.64. Cubic Hermite interpolation gives the mean of the two levels, 0.4, plus 0.125 * 0.5 *
    // (1.6 - 0.64) = 0.06, so 0.46.
    EXPECT_NEAR(curve.evaluate(c.x), c.expected, 1e-6f) << c.name;
}

// No points means the identity, one point a flat line, and beyond the first or last x the nearest
// end's level holds. NaN input acts as 0, which is why nan_input_is_zero expects the first level,
// 0.3. In step_between_close_points the middle points are about 0.00005 apart, and the result is
// the right-hand level instead of a blend.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveEvaluate,
    ::testing::Values(EvalCase{"empty_clamps_high", {}, 1.5f, 1.0f}, EvalCase{"empty_nan_gives_zero", {}, kNaN, 0.0f},
                      EvalCase{"empty_is_identity", {}, 0.37f, 0.37f},
                      EvalCase{"single_point_flat_low", {{0.3f, 0.7f}}, 0.0f, 0.7f},
                      EvalCase{"single_point_flat_high", {{0.3f, 0.7f}}, 0.9f, 0.7f},
                      EvalCase{"line_at_start", {{0.0f, 0.2f}, {1.0f, 1.0f}}, 0.0f, 0.2f},
                      EvalCase{"line_middle", {{0.0f, 0.2f}, {1.0f, 1.0f}}, 0.5f, 0.6f},
                      EvalCase{"rise_quarter", {{0, 0}, {0.5f, 0.8f}, {1, 1}}, 0.25f, 0.46f},
                      EvalCase{"rise_three_quarters", {{0, 0}, {0.5f, 0.8f}, {1, 1}}, 0.75f, 0.915f},
                      EvalCase{"peak_quarter", {{0, 0}, {0.5f, 1}, {1, 0}}, 0.25f, 0.625f},
                      EvalCase{"peak_top", {{0, 0}, {0.5f, 1}, {1, 0}}, 0.5f, 1.0f},
                      EvalCase{"step_between_close_points", {{0, 0}, {0.5f, 0.1f}, {0.50005f, 0.9f}, {1, 1}},
                               0.50002f, 0.9f},
                      EvalCase{"flat_before_first", {{0.2f, 0.3f}, {0.8f, 0.9f}}, 0.1f, 0.3f},
                      EvalCase{"flat_after_last", {{0.2f, 0.3f}, {0.8f, 0.9f}}, 0.95f, 0.9f},
                      EvalCase{"nan_input_is_zero", {{0.2f, 0.3f}, {0.8f, 0.9f}}, kNaN, 0.3f},
                      EvalCase{"output_clamped", {{0, 0}, {0.5f, 1.2f}, {1, 1}}, 0.5f, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurveTangent, MiddleOfRisingCurveIsHarmonicMean) {
    const ToneCurve c = curve_of({{0, 0}, {0.5f, 0.8f}, {1, 1}});
    // The slopes on either side are 0.8 / 0.5 = 1.6 and 0.2 / 0.5 = 0.4. Their harmonic mean is 2
    // * 1.6 * 0.4 / 2.0 = 0.64, where a plain average would give 1. The end points have one
    // neighbour each and take the slope of that segment.
    EXPECT_NEAR(curve::tangent(c.points, c.len, 1), 0.64f, 1e-6f);
    EXPECT_NEAR(curve::tangent(c.points, c.len, 0), 1.6f, 1e-6f);
    EXPECT_NEAR(curve::tangent(c.points, c.len, 2), 0.4f, 1e-6f);
}

TEST(CurveTangent, ExtremumAndTinyGapAreFlat) {
    const ToneCurve peak = curve_of({{0, 0}, {0.5f, 1}, {1, 0}});
    // The slopes here are 2 and -2. Where the sign changes the tangent must be 0, or the curve
    // would pass above its own peak.
    EXPECT_EQ(curve::tangent(peak.points, peak.len, 1), 0.0f);
    const ToneCurve tiny = curve_of({{0.5f, 0.1f}, {0.50005f, 0.9f}});
    // The raw slope would be about 0.8 / 0.00005 = 16000, so a gap this small is treated as flat.
    EXPECT_EQ(curve::tangent(tiny.points, tiny.len, 0), 0.0f);
}

TEST(CurveEvaluate, MonotoneCurveNeverOvershoots) {
    // The slope drops from 6 to 0.5 at x = 0.1, a bend where a cubic with unlimited tangents can
    // swing past its points.
    const ToneCurve c = curve_of({{0, 0}, {0.1f, 0.6f}, {0.2f, 0.65f}, {1, 1}});
    float previous = 0.0f;
    for (int i = 0; i <= 1000; ++i) {
        const float v = c.evaluate(static_cast<float>(i) / 1000.0f);
        // The small slack absorbs float rounding between neighbouring samples.
        EXPECT_GE(v, previous - 1e-7f) << i;
        EXPECT_LE(v, 1.0f);
        previous = v;
    }
}

TEST(ToneCurveInsert, EqualXLandsAfterExisting) {
    ToneCurve c = curve_of({{0, 0}, {0.5f, 0.4f}, {1, 1}});
    // The result is the index where the point landed. Going behind an equal x keeps insertion
    // order among equals.
    EXPECT_EQ(c.insert_sorted(0.5f, 0.1f), 2u);
    EXPECT_EQ(c.len, 4);
    EXPECT_EQ(c.points[1], (CurvePoint{0.5f, 0.4f}));
    EXPECT_EQ(c.points[2], (CurvePoint{0.5f, 0.1f}));
    EXPECT_EQ(c.points[3], (CurvePoint{1, 1}));
}

TEST(ToneCurveInsert, NanXGoesLastAndValuesAreNotClamped) {
    ToneCurve c = curve_of({{0, 0}, {1, 1}});
    // NaN has no place in the order, so the point goes behind the largest x, here to index 2.
    EXPECT_EQ(c.insert_sorted(kNaN, 2.0f), 2u);
    EXPECT_EQ(c.insert_sorted(-1.0f, 7.0f), 0u);
    EXPECT_EQ(c.points[0], (CurvePoint{-1.0f, 7.0f}));
}

TEST(ToneCurveInsert, FullCurveIsLeftUnchanged) {
    ToneCurve c;
    for (int i = 0; i < 16; ++i) c.insert_sorted(static_cast<float>(i) / 16.0f, 0.5f);
    const ToneCurve before = c;
    // kCurveCapacity is not a valid index, so as a result it means that nothing was inserted.
    EXPECT_EQ(c.insert_sorted(0.01f, 0.5f), kCurveCapacity);
    EXPECT_EQ(c, before);
}

// to is the requested position, and stored is where the point should end up once the limits are
// applied.
struct MoveCase {
    const char* name;
    std::vector<CurvePoint> points;
    std::size_t index;
    CurvePoint to;
    CurvePoint stored;
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class CurveMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CurveMove, StoresExpectedPoint) {
    const auto& c = GetParam();
    ToneCurve curve;
    for (const auto& p : c.points) curve.insert_sorted(p.x, p.y);
    const CurvePoint got = curve.move_point(c.index, c.to.x, c.to.y);
    EXPECT_FLOAT_EQ(got.x, c.stored.x) << c.name;
    EXPECT_FLOAT_EQ(got.y, c.stored.y) << c.name;
    // The return value must be the point as stored, not as requested.
    EXPECT_EQ(curve.points[c.index], got);
}

// An interior point stays 0.005 away from its neighbours in x, so between 0.3 and 0.5 it can move
// from 0.305 to 0.495. With neighbours at 0.300 and 0.308 those bounds cross, 0.305 against 0.303,
// and x stays as it was while y still moves. A NaN x lands on the lower bound and a NaN y becomes
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveMove,
    ::testing::Values(MoveCase{"first_moves_only_vertically", {{0, 0}, {0.5f, 0.5f}, {1, 1}}, 0, {0.4f, 0.9f}, {0, 0.9f}},
                      MoveCase{"last_moves_only_vertically", {{0, 0}, {0.5f, 0.5f}, {1, 1}}, 2, {0.2f, 0.3f}, {1, 0.3f}},
                      MoveCase{"interior_capped_below_next", {{0, 0}, {0.3f, 0.3f}, {0.4f, 0.4f}, {0.5f, 0.5f}, {1, 1}},
                               2, {0.9f, 0.5f}, {0.495f, 0.5f}},
                      MoveCase{"interior_raised_above_previous", {{0, 0}, {0.3f, 0.3f}, {0.4f, 0.4f}, {0.5f, 0.5f}, {1, 1}},
                               2, {0.0f, 0.5f}, {0.305f, 0.5f}},
                      MoveCase{"crowded_neighbours_keep_x",
                               {{0, 0}, {0.300f, 0.3f}, {0.304f, 0.4f}, {0.308f, 0.5f}, {1, 1}}, 2, {0.9f, 0.1f},
                               {0.304f, 0.1f}},
                      MoveCase{"nan_x_goes_to_lower_bound", {{0, 0}, {0.3f, 0.3f}, {0.4f, 0.4f}, {0.5f, 0.5f}, {1, 1}},
                               2, {kNaN, kNaN}, {0.305f, 0.0f}},
                      MoveCase{"y_made_safe", {{0, 0}, {0.5f, 0.5f}, {1, 1}}, 1, {0.5f, 3.0f}, {0.5f, 1.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToneCurveMove, IndexBeyondLenChangesNothing) {
    ToneCurve c = curve_of({{0, 0}, {1, 1}});
    const ToneCurve before = c;
    // Index 2 is inside the array but is the first unused slot, so the limit has to be len and not
    // the capacity.
    c.move_point(2, 0.5f, 0.5f);
    c.move_point(99, 0.5f, 0.5f);
    EXPECT_EQ(c, before);
}

TEST(ToneCurveAdd, EmptyCurveGetsEndPointsFirst) {
    ToneCurve c;
    // Both ends are placed before the new point, which therefore gets index 1 and not 0.
    EXPECT_EQ(c.add_point(0.4f, 0.6f), std::optional<std::size_t>(1));
    ASSERT_EQ(c.len, 3);
    EXPECT_EQ(c.points[0], (CurvePoint{0, 0}));
    EXPECT_EQ(c.points[1], (CurvePoint{0.4f, 0.6f}));
    EXPECT_EQ(c.points[2], (CurvePoint{1, 1}));
}

TEST(ToneCurveAdd, SinglePointCurveIsResetBeforeAdding) {
    ToneCurve c = curve_of({{0.3f, 0.7f}});
    // A single point cannot serve as two ends, so (0.3, 0.7) is discarded and the curve restarts
    // from the diagonal.
    EXPECT_TRUE(c.add_point(0.5f, 0.5f).has_value());
    EXPECT_EQ(c.len, 3);
    EXPECT_EQ(c.points[0], (CurvePoint{0, 0}));
}

TEST(ToneCurveAdd, RefusesNearEndPointAfterResetAndNearNeighbour) {
    ToneCurve c;
    EXPECT_FALSE(c.add_point(0.003f, 0.5f).has_value());
    EXPECT_EQ(c.len, 2);  // the reset stays
    EXPECT_FALSE(c.add_point(0.997f, 0.5f).has_value());
    EXPECT_TRUE(c.add_point(0.5f, 0.5f).has_value());
    // 0.504 is only 0.004 from the point at 0.5 and is refused, while 0.506 is 0.006 away and
    // fits.
    EXPECT_FALSE(c.add_point(0.504f, 0.5f).has_value());
    EXPECT_TRUE(c.add_point(0.506f, 0.5f).has_value());
}

TEST(ToneCurveAdd, FullCurveRefuses) {
    ToneCurve c;
    // The first add also brings in the two end points, so 14 adds fill all 16 slots. The points
    // are 1/15 apart, which leaves room around 0.51, so the refusal below comes from the capacity
    // and not from the spacing.
    for (int i = 1; i <= 14; ++i) ASSERT_TRUE(c.add_point(static_cast<float>(i) / 15.0f, 0.5f).has_value()) << i;
    ASSERT_EQ(c.len, 16);
    EXPECT_FALSE(c.add_point(0.51f, 0.5f).has_value());
    EXPECT_EQ(c.len, 16);
}

TEST(ToneCurveRemove, OnlyInteriorPoints) {
    ToneCurve c = curve_of({{0, 0}, {0.5f, 0.6f}, {1, 1}});
    EXPECT_FALSE(c.remove_point(0));
    EXPECT_FALSE(c.remove_point(2));
    EXPECT_FALSE(c.remove_point(7));
    EXPECT_TRUE(c.remove_point(1));
    EXPECT_EQ(c.len, 2);
    EXPECT_EQ(c.points[1], (CurvePoint{1, 1}));
    expect_slots_zero_from(c, 2);
    // Index 1 was interior a moment ago but is now the last point, so the same call fails.
    EXPECT_FALSE(c.remove_point(1));
    ToneCurve empty;
    EXPECT_FALSE(empty.remove_point(0));
}

TEST(ToneCurvesNormalized, DiagonalCurvesBecomeEmpty) {
    ToneCurves cs;
    cs.rgb = curve_of({{0, 0}, {1, 1}});
    // These points are 0.00005 off the diagonal, which is within the tolerance, so red is emptied
    // like rgb. Green bends by 0.1 and is kept.
    cs.red = curve_of({{0, 0.00005f}, {1, 0.99995f}});
    cs.green = curve_of({{0, 0}, {0.5f, 0.6f}, {1, 1}});
    cs.blue = curve_of({{0.8f, 0.2f}, {0.2f, 0.9f}});  // out of order on purpose
    // curve_of has just sorted these two points, so the unsorted order is written straight into
    // the slots. normalized must return it unchanged, without sorting.
    cs.blue.points[0] = {0.8f, 0.2f};
    cs.blue.points[1] = {0.2f, 0.9f};
    const ToneCurves n = cs.normalized();
    EXPECT_EQ(n.rgb, ToneCurve{});
    EXPECT_EQ(n.red, ToneCurve{});
    EXPECT_EQ(n.green, cs.green);
    EXPECT_EQ(n.blue, cs.blue);
}

TEST(ToneCurvesIdentity, ToleratesDiagonalPointsButNotBends) {
    ToneCurves cs;
    EXPECT_TRUE(cs.is_identity());
    cs.rgb = curve_of({{0.4f, 0.4f}});
    EXPECT_TRUE(cs.is_identity());
    // 0.0002 off the diagonal is already a bend, whereas 0.00005 passes as straight in the test
    // above.
    cs.blue = curve_of({{0, 0}, {0.5f, 0.5002f}, {1, 1}});
    EXPECT_FALSE(cs.is_identity());
}

TEST(ToneCurveEquality, ComparesLenAndAllSlotsAsFloats) {
    ToneCurve a = curve_of({{0, 0}, {1, 1}});
    ToneCurve b = a;
    // Comparison is by float value, not by bytes: -0 equals 0 here, and the NaN below makes a
    // curve unequal even to itself.
    b.points[0].x = -0.0f;
    EXPECT_EQ(a, b);
    b.points[5] = {0.1f, 0.0f};  // a stray slot beyond len still counts
    EXPECT_NE(a, b);
    ToneCurve n = a;
    n.points[1].y = kNaN;
    EXPECT_NE(n, n);
    ToneCurve shorter = a;
    shorter.len = 1;
    EXPECT_NE(a, shorter);
}

// len is the count recorded beside the list and may disagree with it; nullopt means that no count
// was recorded.
struct RecordCase {
    const char* name;
    std::vector<CurvePoint> listed;
    std::optional<std::uint64_t> len;
    std::vector<CurvePoint> expected;
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

class CurveFromRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CurveFromRecord, BuildsCanonicalCurve) {
    const auto& c = GetParam();
    const ToneCurve curve = ToneCurve::from_record(c.listed, c.len);
    ASSERT_EQ(curve.len, c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(curve.points[i], c.expected[i]) << c.name << i;
    expect_slots_zero_from(curve, c.expected.size());
}

// Listed from 0.95 down to 0, so cutting the list before sorting gives a different result from
// cutting it afterwards.
std::vector<CurvePoint> twenty_descending() {
    std::vector<CurvePoint> v;
    for (int i = 19; i >= 0; --i) v.push_back({static_cast<float>(i) / 20.0f, 0.9f});
    return v;
}

// The list is cut to sixteen before it is sorted. The first sixteen entries are 0.95 down to 0.20,
// hence the start at i = 4, and 0.15 to 0 are lost.
std::vector<CurvePoint> first_sixteen_of_twenty_sorted() {
    std::vector<CurvePoint> v;
    for (int i = 4; i <= 19; ++i) v.push_back({static_cast<float>(i) / 20.0f, 0.9f});
    return v;
}

// A count above the list length is limited to the list, and a smaller one drops the tail. Unsafe
// coordinates are repaired, not refused: (-1, 7) becomes (0, 1) and a NaN y becomes 0. Points with
// equal x keep their listed order, so the sort has to be stable.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveFromRecord,
    ::testing::Values(
        RecordCase{"count_above_list", {{0, 0}, {0.5f, 0.8f}, {1, 1}}, 200, {{0, 0}, {0.5f, 0.8f}, {1, 1}}},
        RecordCase{"count_below_list", {{0, 0.1f}, {0.5f, 0.8f}, {0.6f, 0.2f}, {0.7f, 0.3f}, {1, 1}}, 2,
                   {{0, 0.1f}, {0.5f, 0.8f}}},
        RecordCase{"descending_is_sorted", {{1, 0.2f}, {0.5f, 0.9f}, {0, 0.3f}}, std::nullopt,
                   {{0, 0.3f}, {0.5f, 0.9f}, {1, 0.2f}}},
        RecordCase{"coordinates_made_safe", {{-1, 7}, {0.5f, kNaN}}, std::nullopt, {{0, 1}, {0.5f, 0}}},
        RecordCase{"equal_x_keeps_listed_order", {{0.5f, 0.9f}, {0.5f, 0.1f}, {0, 0.2f}}, std::nullopt,
                   {{0, 0.2f}, {0.5f, 0.9f}, {0.5f, 0.1f}}},
        RecordCase{"diagonal_becomes_empty", {{0, 0}, {0.5f, 0.50005f}, {1, 1}}, std::nullopt, {}},
        RecordCase{"no_points", {}, 3, {}},
        RecordCase{"zero_count", {{0, 0.5f}}, 0, {}},
        RecordCase{"twenty_keeps_first_sixteen", twenty_descending(), std::nullopt,
                   first_sixteen_of_twenty_sorted()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurveFromRecord, NegativeZeroSortsBeforePositiveZero) {
    // -0 and 0 are equal under <, so a stable sort on that alone would keep 0.9 first. The
    // expected order needs a comparison that also ranks the sign.
    const std::vector<CurvePoint> listed = {{0.0f, 0.9f}, {-0.0f, 0.1f}};
    const ToneCurve c = ToneCurve::from_record(listed, std::nullopt);
    ASSERT_EQ(c.len, 2);
    // signbit is needed because an equality check cannot tell -0 from 0.
    EXPECT_TRUE(std::signbit(c.points[0].x));
    EXPECT_EQ(c.points[0].y, 0.1f);
    EXPECT_EQ(c.points[1].y, 0.9f);
}

}  // namespace
}  // namespace kavelon_domain
