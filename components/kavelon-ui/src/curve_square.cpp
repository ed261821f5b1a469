/*
 * Maps tone curve coordinates to a square on screen and back, and uses that one mapping for both
 * picking and painting, so a point is picked where it is seen. Curve y grows upwards while screen
 * y grows downwards, hence the flip in both directions. Picking measures in screen units, which
 * keeps the reach the same whatever the square's size.
 */
#include "curve_square.hpp"

#include <array>
#include <cmath>

namespace kavelon_ui::curve {

namespace {

using kavelon_domain::CurveChannel;
using kavelon_domain::CurvePoint;
using kavelon_domain::ToneCurve;

// Both ends are sampled, so 65 samples make 64 equal segments.
constexpr int SAMPLES = 65;
constexpr float ROUNDING = 4.0f;
constexpr float POINT_RADIUS = 4.0f;

// The toolkit blends straight alpha, so translucent white is white with an
// alpha, not a premultiplied grey.
constexpr ImU32 white(int alpha) { return IM_COL32(255, 255, 255, alpha); }

float unit(float v) {
    // Tested first because both comparisons below are false for a NaN, which would then be
    // returned unchanged.
    if (std::isnan(v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void paint_grid(ImDrawList& draw, ImVec2 lo, ImVec2 hi, float side) {
    for (const float f : {0.25f, 0.5f, 0.75f}) {
        draw.AddLine(ImVec2(lo.x + side * f, lo.y), ImVec2(lo.x + side * f, hi.y), white(35), 1.0f);
        draw.AddLine(ImVec2(lo.x, lo.y + side * f), ImVec2(hi.x, lo.y + side * f), white(35), 1.0f);
    }
    // The diagonal from bottom left to top right is where output equals input.
    draw.AddLine(ImVec2(lo.x, hi.y), ImVec2(hi.x, lo.y), white(55), 1.0f);
}

void paint_curve(ImDrawList& draw, const Square& square, ImU32 colour, const ToneCurve& curve) {
    std::array<ImVec2, SAMPLES> line;
    for (int i = 0; i < SAMPLES; ++i) {
        // Runs from exactly 0 to exactly 1; sample 32 lies at 32 / 64 = 0.5.
        const float x = static_cast<float>(i) / static_cast<float>(SAMPLES - 1);
        line[static_cast<std::size_t>(i)] = square.to_screen({x, curve.evaluate(x)});
    }
    draw.AddPolyline(line.data(), SAMPLES, colour, ImDrawFlags_None, 1.8f);
    for (std::size_t i = 0; i < curve.len; ++i) {
        const ImVec2 at = square.to_screen(curve.points[i]);
        draw.AddCircleFilled(at, POINT_RADIUS, colour);
        draw.AddCircle(at, POINT_RADIUS, IM_COL32(0, 0, 0, 255), 0, 1.0f);
    }
}

}  // namespace

ImU32 channel_colour(CurveChannel channel) {
    static constexpr std::array<ImU32, 4> COLOURS{IM_COL32(240, 220, 120, 255), IM_COL32(239, 83, 80, 255),
                                                  IM_COL32(102, 187, 106, 255), IM_COL32(100, 181, 246, 255)};
    const auto index = static_cast<std::size_t>(channel);
    // A value outside the table takes the first colour rather than reading past the end.
    return COLOURS[index < COLOURS.size() ? index : 0];
}

// With min (100, 50) and side 200, the point (0.25, 0.75) lands at x = 100 + 50 = 150 and y = 50 +
// 0.25 × 200 = 100.
ImVec2 Square::to_screen(CurvePoint p) const { return {min.x + p.x * side, min.y + (1.0f - p.y) * side}; }

CurvePoint Square::to_curve(ImVec2 pos) const {
    // Clamping lets a drag go on outside the square: the point then follows the pointer along the
    // nearest edge.
    return {unit((pos.x - min.x) / side), unit(1.0f - (pos.y - min.y) / side)};
}

std::optional<std::size_t> Square::nearest(const ToneCurve& curve, ImVec2 pos, float radius) const {
    std::optional<std::size_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < curve.len; ++i) {
        const ImVec2 at = to_screen(curve.points[i]);
        const float distance = std::hypot(at.x - pos.x, at.y - pos.y);
        // The strict comparison keeps the earlier of two equally near points.
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    if (best && best_distance <= radius) return best;
    return std::nullopt;
}

void paint(ImDrawList& draw, const Square& square, CurveChannel channel, const ToneCurve& curve) {
    const ImVec2 lo = square.min;
    const ImVec2 hi(lo.x + square.side, lo.y + square.side);
    // Confines everything to the square, so the circle of a point on the border is cut off there;
    // the clip already in force still applies.
    draw.PushClipRect(lo, hi, true);
    draw.AddRectFilled(lo, hi, IM_COL32(0, 0, 0, 150), ROUNDING);
    paint_grid(draw, lo, hi, square.side);
    paint_curve(draw, square, channel_colour(channel), curve);
    // Drawn after the curve so that the outline stays visible where the line runs along the
    // border.
    draw.AddRect(lo, hi, white(70), ROUNDING, ImDrawFlags_None, 1.0f);
    draw.PopClipRect();
}

}  // namespace kavelon_ui::curve
