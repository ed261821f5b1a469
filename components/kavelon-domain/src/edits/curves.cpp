/*
 * Edits, loads and evaluates tone curves kept as a fixed array of points in rising x, with the
 * first len slots in use. add_point and from_record fill a curve through insert_sorted, while
 * move_point and remove_point leave the end points at their x. evaluate finds the segment around
 * its input and blends it as a cubic, with slopes from curve::tangent. An empty curve returns its
 * input, so from_record and normalized collapse near-diagonal curves to the default one.
 */
#include "kavelon_domain/edits/curves.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kavelon_domain {
namespace {

// Least x distance that add_point and move_point keep between neighbours.
constexpr float kMinNeighbourGap = 0.005f;
// Gaps up to this width count as vertical, which keeps rise / gap from dividing by zero.
constexpr float kFlatGap = 0.0001f;

// NaN becomes 0, everything else is clamped to 0 … 1.
float make_safe(float v) {
    if (std::isnan(v)) return 0.0f;
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

float segment_slope(float gap, float rise) { return gap <= kFlatGap ? 0.0f : rise / gap; }

// Key whose signed order is the IEEE total order of floats (-0 before +0).
std::int32_t total_order_key(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    return bits < 0 ? bits ^ 0x7fffffff : bits;
}

}  // namespace

// Returns the slot used, or kCurveCapacity when the curve is full. A point whose x equals existing
// ones goes after them, so insertion order is kept among equals.
std::size_t ToneCurve::insert_sorted(float x, float y) {
    // A caller that skipped the room check must not write past the array.
    if (len >= kCurveCapacity) return kCurveCapacity;
    std::size_t p = len;
    for (std::size_t i = 0; i < len; ++i) {
        if (points[i].x > x) {
            p = i;
            break;
        }
    }
    // Shifts from the back so that no point is overwritten before it has been copied.
    for (std::size_t i = len; i > p; --i) points[i] = points[i - 1];
    points[p] = CurvePoint{x, y};
    ++len;
    return p;
}

// Returns the point as stored, which may differ from the request. End points take only the new y;
// an inner point's x is held between its neighbours, so the order and the index stay valid.
CurvePoint ToneCurve::move_point(std::size_t index, float x, float y) {
    if (index >= len) return index < kCurveCapacity ? points[index] : CurvePoint{};
    const float new_y = make_safe(y);
    float new_x = points[index].x;
    if (index != 0 && index + 1 != len) {
        const float lo = points[index - 1].x + kMinNeighbourGap;
        const float hi = points[index + 1].x - kMinNeighbourGap;
        // With neighbours at 0.2 and 0.4 the range is 0.205 to 0.395, so a request for 0.9 lands
        // on 0.395. When the neighbours are too close for any range, x stays as it was.
        if (hi >= lo) {
            // Written so that a NaN x ends at lo.
            new_x = (x >= lo) ? x : lo;
            if (new_x > hi) new_x = hi;
        }
    }
    points[index] = CurvePoint{make_safe(new_x), new_y};
    return points[index];
}

std::optional<std::size_t> ToneCurve::add_point(float x, float y) {
    // A curve needs two ends before it has a segment, so a shorter one is restarted as the
    // straight line from (0, 0) to (1, 1).
    if (len < 2) {
        *this = ToneCurve{};
        insert_sorted(0.0f, 0.0f);
        insert_sorted(1.0f, 1.0f);
    }
    if (len >= kCurveCapacity) return std::nullopt;
    for (std::size_t i = 0; i < len; ++i) {
        if (std::fabs(points[i].x - x) < kMinNeighbourGap) return std::nullopt;
    }
    return insert_sorted(x, y);
}

// Refuses the first and last point, and so never leaves fewer than two points after a removal.
bool ToneCurve::remove_point(std::size_t index) {
    if (len < 3 || index == 0 || index + 1 >= len) return false;
    for (std::size_t i = index; i + 1 < len; ++i) points[i] = points[i + 1];
    // operator== also compares unused slots, so the vacated one has to go back to the default
    // value.
    points[len - 1] = CurvePoint{};
    --len;
    return true;
}

// Inputs outside the first and last point get the y of that end. Between them the result is a
// cubic Hermite curve that passes through both points of the segment.
float ToneCurve::evaluate(float x_in) const {
    const float x = make_safe(x_in);
    const std::size_t n = len;
    if (n == 0) return x;
    if (n == 1) return points[0].y;
    if (x <= points[0].x) return points[0].y;
    if (x >= points[n - 1].x) return points[n - 1].y;
    std::size_t i = 0;
    while (i < n - 2 && !(x <= points[i + 1].x)) ++i;
    const float x0 = points[i].x, y0 = points[i].y;
    const float x1 = points[i + 1].x, y1 = points[i + 1].y;
    const float h = x1 - x0;
    // A nearly vertical segment acts as a step to its right-hand value and avoids dividing by a
    // tiny h.
    if (h <= kFlatGap) return y1;
    const float m0 = curve::tangent(points, n, i);
    const float m1 = curve::tangent(points, n, i + 1);
    const float t = (x - x0) / h;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Hermite basis: at t = 0 only the y0 weight is 1, at t = 1 only the y1 weight. The slopes are
    // per unit of x, so they are scaled by h.
    const float v = (2.0f * t3 - 3.0f * t2 + 1.0f) * y0 + (t3 - 2.0f * t2 + t) * h * m0 +
                    (3.0f * t2 - 2.0f * t3) * y1 + (t3 - t2) * h * m1;
    if (std::isnan(v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool ToneCurve::is_diagonal() const {
    for (std::size_t i = 0; i < len && i < kCurveCapacity; ++i) {
        // Written as a negated test so that a NaN difference counts as off the diagonal. An empty
        // curve passes.
        if (!(std::fabs(points[i].y - points[i].x) < kCurveIdentityTolerance)) return false;
    }
    return true;
}

// The stated count can only shorten the list: 3 stated with 5 listed takes the first 3 as listed,
// before sorting, and 9 stated with 5 listed takes 5.
ToneCurve ToneCurve::from_record(std::span<const CurvePoint> listed, std::optional<std::uint64_t> stated) {
    std::uint64_t count = stated.value_or(listed.size());
    if (count > kCurveCapacity) count = kCurveCapacity;
    if (count > listed.size()) count = listed.size();

    std::array<CurvePoint, kCurveCapacity> taken{};
    for (std::size_t i = 0; i < count; ++i) taken[i] = CurvePoint{make_safe(listed[i].x), make_safe(listed[i].y)};
    // Insertion sort: stable, and at most sixteen points.
    for (std::size_t i = 1; i < count; ++i) {
        const CurvePoint p = taken[i];
        const auto key = total_order_key(p.x);
        std::size_t j = i;
        while (j > 0 && total_order_key(taken[j - 1].x) > key) {
            taken[j] = taken[j - 1];
            --j;
        }
        taken[j] = p;
    }

    ToneCurve out;
    for (std::size_t i = 0; i < count; ++i) out.insert_sorted(taken[i].x, taken[i].y);
    if (out.is_diagonal()) return ToneCurve{};
    return out;
}

// Compares the full array, not just the first len slots, so code that shortens a curve must reset
// what it leaves behind.
bool operator==(const ToneCurve& a, const ToneCurve& b) {
    if (a.len != b.len) return false;
    bool equal = true;
    for (std::size_t i = 0; i < kCurveCapacity; ++i) equal &= (a.points[i] == b.points[i]);
    return equal;
}

ToneCurve& ToneCurves::channel(CurveChannel c) {
    switch (c) {
        case CurveChannel::Red: return red;
        case CurveChannel::Green: return green;
        case CurveChannel::Blue: return blue;
        case CurveChannel::Rgb: break;
    }
    return rgb;
}

const ToneCurve& ToneCurves::channel(CurveChannel c) const { return const_cast<ToneCurves*>(this)->channel(c); }

ToneCurves ToneCurves::normalized() const {
    ToneCurves out = *this;
    for (ToneCurve* c : {&out.rgb, &out.red, &out.green, &out.blue}) {
        if (c->is_diagonal()) *c = ToneCurve{};
    }
    return out;
}

bool ToneCurves::is_identity() const {
    return rgb.is_diagonal() && red.is_diagonal() && green.is_diagonal() && blue.is_diagonal();
}

bool operator==(const ToneCurves& a, const ToneCurves& b) {
    return a.rgb == b.rgb && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

namespace curve {

// Needs at least two points. Ends use the slope of their only segment; inner points combine the
// slopes on both sides.
float tangent(std::span<const CurvePoint> points, std::size_t len, std::size_t k) {
    const auto slope_between = [&](std::size_t a, std::size_t b) {
        return segment_slope(points[b].x - points[a].x, points[b].y - points[a].y);
    };
    if (k == 0) return slope_between(0, 1);
    if (k + 1 == len) return slope_between(len - 2, len - 1);
    const float h0 = points[k].x - points[k - 1].x;
    const float h1 = points[k + 1].x - points[k].x;
    const float d0 = segment_slope(h0, points[k].y - points[k - 1].y);
    const float d1 = segment_slope(h1, points[k + 1].y - points[k].y);
    // Slopes of opposite sign, or a flat side, mean a peak, a valley or a plateau. A zero tangent
    // there keeps the cubic from overshooting, and also keeps zero out of the divisions below.
    if (d0 * d1 <= 0.0f) return 0.0f;
    // Weighted harmonic mean, which leans to the gentler slope. With h0 = h1 = 0.5, d0 = 1 and d1
    // = 3 it gives 3 / (1.5 + 0.5) = 1.5, below the plain average of 2.
    return 3.0f * (h0 + h1) / ((h0 + 2.0f * h1) / d0 + (2.0f * h0 + h1) / d1);
}

}  // namespace curve

}  // namespace kavelon_domain
