#pragma once
// The toolbar's slide out of sight and back: a linear progress moved by the
// frame's time, eased for drawing.

namespace kavelon_app::toolbar_slide {

// Seconds from fully shown to fully hidden.
inline constexpr float DURATION = 0.15f;

// The progress after `dt` seconds towards 1 (shown) or 0 (hidden).
[[nodiscard]] float advance(float progress, bool shown, float dt);
// Cubic ease-out of the progress: fast at first, settling at the end.
[[nodiscard]] float ease_out(float progress);

}  // namespace kavelon_app::toolbar_slide
