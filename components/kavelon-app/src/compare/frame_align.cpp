/*
 * Finds the pans at which a picture lines up with a frame's edges or middle, and picks the nearest
 * within reach. Each axis is handled alone, so one may snap while the other moves freely.
 */
#include "kavelon_app/compare/frame_align.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace kavelon_app::compare::frame_align {

namespace {

constexpr float EPSILON = 1.1920929e-7f;

// A magnet exactly at the distance still counts. On a tie the earlier one in the list stays.
std::optional<AxisSnap> nearest(const std::vector<Magnet>& magnets, float pan, float distance) {
    std::optional<AxisSnap> best;
    for (const Magnet& m : magnets) {
        const float d = std::abs(pan - m.offset);
        if (d > distance) continue;
        if (!best || d < best->distance) best = AxisSnap{m.offset, d, m.kind};
    }
    return best;
}

// One axis: the picture's half size against the frame's edges.
std::vector<Magnet> magnets_of(float frame_min, float frame_max, float half, float origin) {
    return axis_magnets(frame_max - half, frame_min + half, (frame_min + frame_max) * 0.5f, origin);
}

}  // namespace

std::vector<Magnet> axis_magnets(float low, float high, float middle, float origin) {
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(middle)) return {};
    // The span equals the picture's length minus the frame's, so a picture no longer than the
    // frame has no magnets on that axis.
    if (high - low <= EPSILON) return {};
    std::vector<Magnet> candidates{
        {low - origin, MagnetKind::End}, {middle - origin, MagnetKind::Centre}, {high - origin, MagnetKind::Start}};
    std::ranges::stable_sort(candidates, [](const Magnet& a, const Magnet& b) {
        return std::strong_order(a.offset, b.offset) < 0;
    });
    std::vector<Magnet> kept;
    for (const Magnet& m : candidates) {
        // Offsets that practically coincide are merged, and the first in sorted order keeps its
        // kind.
        if (kept.empty() || std::abs(m.offset - kept.back().offset) > EPSILON) kept.push_back(m);
    }
    return kept;
}

// With a frame from 100 to 300, a picture 400 long and the cell's centre at 200, the magnets are
// -100, 0 and 100. A pan of 95 within distance 8 snaps to 100.
FrameSnap align_snap(const Rect& cell, const Rect& frame, Vec2 picture, Vec2 pan, float distance) {
    const Vec2 origin = cell.centre();
    return {nearest(magnets_of(frame.min.x, frame.max.x, picture.x * 0.5f, origin.x), pan.x, distance),
            nearest(magnets_of(frame.min.y, frame.max.y, picture.y * 0.5f, origin.y), pan.y, distance)};
}

}  // namespace kavelon_app::compare::frame_align
