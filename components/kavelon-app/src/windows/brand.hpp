#pragma once
// The logo's rounded corners, shared by every place that draws it.

#include <imgui.h>

#include "kavelon_ui/texture_manager.hpp"

namespace kavelon_app {

// size × 0.22 to the nearest whole point, within 0..255.
[[nodiscard]] float logo_corner_radius(float size);
// The texture as a square of `size` points with rounded corners.
void rounded_image(const kavelon_ui::TextureHandle& texture, float size, float radius);

}  // namespace kavelon_app
