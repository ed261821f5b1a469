#pragma once
// The program's logo and name as one header block.

namespace kavelon_app {

// Corner radius of the logo drawn `size` points wide: 22 % of it to the
// nearest whole point, within 0..255.
[[nodiscard]] float brand_corner_radius(float size);

}  // namespace kavelon_app
