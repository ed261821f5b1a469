#pragma once
// Pictures compiled into the program.

#include <cstdint>
#include <span>
#include <string_view>

namespace kavelon_app::embedded {

// The program's logo: the window icon and the toolbar's brand mark.
std::span<const std::uint8_t> logo_png();

inline constexpr const char* LOGO_TEXTURE = "kavelon_brand_logo";

// Texts shown by the information windows.
std::span<const std::uint8_t> user_changelog_md();
std::span<const std::uint8_t> technical_changelog_md();
std::span<const std::uint8_t> license_txt();

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace kavelon_app::embedded
