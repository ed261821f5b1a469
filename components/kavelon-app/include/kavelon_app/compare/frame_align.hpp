#pragma once
// The magnets of the fixed-frame crop: the pans on one axis at which the
// picture's start edge, centre or end edge lies on the frame's, and the
// snap to the nearest of them.

#include <optional>
#include <vector>

#include "kavelon_app/viewer/geometry.hpp"

namespace kavelon_app::compare::frame_align {

using viewer::Rect;
using viewer::Vec2;

enum class MagnetKind : std::uint8_t { Start, Centre, End };

struct Magnet {
    float offset = 0.0f;  // a pan value on the axis
    MagnetKind kind = MagnetKind::Start;
    friend bool operator==(const Magnet&, const Magnet&) = default;
};

struct AxisSnap {
    float offset = 0.0f;
    float distance = 0.0f;  // from the current pan
    MagnetKind kind = MagnetKind::Start;
    friend bool operator==(const AxisSnap&, const AxisSnap&) = default;
};

struct FrameSnap {
    std::optional<AxisSnap> x;
    std::optional<AxisSnap> y;
    friend bool operator==(const FrameSnap&, const FrameSnap&) = default;
};

// `low` and `high` bound the picture's centre, `middle` is the frame's
// centre, `origin` the cell's. Empty when the picture cannot move on the
// axis or a bound is not finite; otherwise one to three magnets in offset
// order, near duplicates dropped.
[[nodiscard]] std::vector<Magnet> axis_magnets(float low, float high, float middle, float origin);

// For each axis the nearest magnet within `distance` of the pan (the first
// of equally near ones).
[[nodiscard]] FrameSnap align_snap(const Rect& cell, const Rect& frame, Vec2 picture, Vec2 pan, float distance);

}  // namespace kavelon_app::compare::frame_align
