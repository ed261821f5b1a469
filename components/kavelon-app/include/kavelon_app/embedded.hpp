#pragma once
// Pictures compiled into the program.

#include <cstdint>
#include <span>
#include <string_view>

namespace kavelon_app::embedded {

// The program's logo: the window icon and the toolbar's brand mark.
std::span<const std::uint8_t> logo_png();

inline constexpr const char* LOGO_TEXTURE = "kavelon_brand_logo";

// Where the support card's link leads; its QR picture (written by
// kavelon-make-images) encodes the same address.
inline constexpr std::string_view DONATION_ADDRESS = "https://kavelon.example/support";

// The support card's QR picture of the donation address.
std::span<const std::uint8_t> about_qr_png();

inline constexpr const char* ABOUT_QR_TEXTURE = "kavelon_about_qr";

// The site service's base addresses (see site::endpoints_text).
std::span<const std::uint8_t> site_endpoints_conf();

// Texts shown by the information windows; the changelogs in Russian and
// in English.
std::span<const std::uint8_t> user_changelog_md();
std::span<const std::uint8_t> technical_changelog_md();
std::span<const std::uint8_t> user_changelog_en_md();
std::span<const std::uint8_t> technical_changelog_en_md();
std::span<const std::uint8_t> license_txt();

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace kavelon_app::embedded
