#pragma once
// Tone curves: up to sixteen control points joined by a monotone cubic
// Hermite interpolation. Fixed storage keeps a recipe free of heap memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kavelon_domain {

struct CurvePoint {
    float x = 0.0f;  // input level 0 … 1
    float y = 0.0f;  // output level 0 … 1

    // Floating-point comparison: -0 equals 0, NaN equals nothing.
    friend constexpr bool operator==(const CurvePoint& a, const CurvePoint& b) {
        return a.x == b.x && a.y == b.y;
    }
};

inline constexpr std::size_t kCurveCapacity = 16;
// Points closer to the diagonal than this count as identity.
inline constexpr float kCurveIdentityTolerance = 0.0001f;

// Invariants: `len` <= 16; the first `len` points ascend in x (ties keep
// insertion order); every slot from `len` on holds (0, 0).
struct ToneCurve {
    std::array<CurvePoint, kCurveCapacity> points{};
    std::uint8_t len = 0;

    // Inserts after every point with an x not greater than `x`; stores the
    // point unchanged. Precondition: len < 16 (a full curve is left as it
    // is and the result is 16, no slot).
    std::size_t insert_sorted(float x, float y);

    // Moves a point, keeping end points at their x and interior points at
    // least 0.005 from their neighbours. An index at or beyond len changes
    // nothing. Returns the point as stored.
    CurvePoint move_point(std::size_t index, float x, float y);

    // The editor's add: resets a curve of fewer than two points to (0,0),
    // (1,1) first; refuses a full curve and a point within 0.005 of another.
    std::optional<std::size_t> add_point(float x, float y);

    // Removes an interior point; the end points cannot be removed.
    bool remove_point(std::size_t index);

    // The curve's output at `x`, in 0 … 1.
    float evaluate(float x) const;

    // True when every point in use lies within the tolerance of the diagonal.
    bool is_diagonal() const;

    // The curve made canonical from a stored record: at most `len` (when
    // given) and at most 16 points, coordinates made safe, sorted by x, the
    // empty curve when it lies on the diagonal.
    static ToneCurve from_record(std::span<const CurvePoint> points, std::optional<std::uint64_t> len);

    // Equal when len and all sixteen slots compare equal.
    friend bool operator==(const ToneCurve& a, const ToneCurve& b);
};

// Which curve the editor works on.
enum class CurveChannel : std::uint8_t { Rgb = 0, Red = 1, Green = 2, Blue = 3 };

struct ToneCurves {
    ToneCurve rgb;
    ToneCurve red;
    ToneCurve green;
    ToneCurve blue;

    ToneCurve& channel(CurveChannel c);
    const ToneCurve& channel(CurveChannel c) const;

    // Every curve that lies on the diagonal becomes the empty curve; the
    // others stay exactly as they are.
    ToneCurves normalized() const;

    // True when every curve lies on the diagonal (empty curves included).
    bool is_identity() const;

    friend bool operator==(const ToneCurves& a, const ToneCurves& b);
};

namespace curve {

// The slope the interpolation uses at point `index`: the end segments'
// slopes at the ends, 0 at a local extremum, otherwise the weighted harmonic
// mean of the neighbouring slopes. Requires index < len and len >= 2.
float tangent(std::span<const CurvePoint> points, std::size_t len, std::size_t index);

}  // namespace curve

}  // namespace kavelon_domain
