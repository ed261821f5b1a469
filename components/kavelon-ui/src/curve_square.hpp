#pragma once
// The curve widget's square: the mapping between curve and screen
// coordinates, point picking and painting.

#include <imgui.h>

#include <cstddef>
#include <optional>

#include "kavelon_domain/edits/curves.hpp"

namespace kavelon_ui::curve {

struct Square {
    ImVec2 min;
    float side = 0.0f;

    [[nodiscard]] ImVec2 to_screen(kavelon_domain::CurvePoint p) const;
    // Clamped to 0 … 1; a coordinate that is not a number becomes 0.
    [[nodiscard]] kavelon_domain::CurvePoint to_curve(ImVec2 pos) const;
    // The point nearest to `pos` on screen when it lies at most `radius`
    // away; on equal distances the earlier point.
    [[nodiscard]] std::optional<std::size_t> nearest(const kavelon_domain::ToneCurve& curve, ImVec2 pos,
                                                     float radius) const;
};

// The colour of a channel's line and points.
[[nodiscard]] ImU32 channel_colour(kavelon_domain::CurveChannel channel);

void paint(ImDrawList& draw, const Square& square, kavelon_domain::CurveChannel channel,
           const kavelon_domain::ToneCurve& curve);

}  // namespace kavelon_ui::curve
