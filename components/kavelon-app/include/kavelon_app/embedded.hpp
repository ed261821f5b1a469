#pragma once
// Pictures compiled into the program.

#include <cstdint>
#include <span>

namespace kavelon_app::embedded {

// The program's logo: the window icon and the toolbar's brand mark.
std::span<const std::uint8_t> logo_png();

inline constexpr const char* LOGO_TEXTURE = "kavelon_brand_logo";

}  // namespace kavelon_app::embedded
