#pragma once
// A square widget that shapes one tone curve: a click-and-drag picks the
// nearest point or inserts one under the pointer, a double click adds a
// point and a secondary click removes an inner one. The caller hands in its
// copy of the channel's curve each frame and writes it back on a change.
// UI thread only.

#include <string_view>

#include "kavelon_domain/edits/curves.hpp"

namespace kavelon_ui::curve {

using kavelon_domain::CurveChannel;
using kavelon_domain::ToneCurve;

// The square is the available width, at most this.
inline constexpr float MAX_SIDE = 220.0f;
// How near the pointer must come to a point to pick or remove it.
inline constexpr float PICK_RADIUS = 14.0f;

// Name of a channel as used in the drag memory's id.
[[nodiscard]] std::string_view channel_name(CurveChannel channel);

// Draws the widget under `id` in the current window and applies this
// frame's pointer input to `curve`. True when a point was moved, added by
// a double click or removed.
bool curve_editor(std::string_view id, CurveChannel channel, ToneCurve& curve);

}  // namespace kavelon_ui::curve
