#pragma once
// How one tag is shown as an entry of a frame's context menu: a check mark
// and the name, both on the tag's colour, the mark transparent when the
// frame lacks the tag so that names line up. Drawn by the views' menus.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavelon_domain/tag.hpp"

namespace kavelon_tags {

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

struct MenuSection {
    std::string text;
    Rgba8 color;
    Rgba8 background;
    friend bool operator==(const MenuSection&, const MenuSection&) = default;
};

struct TagMenuJob {
    std::array<MenuSection, 2> sections;  // the check mark, then the name
    friend bool operator==(const TagMenuJob&, const TagMenuJob&) = default;
};

inline constexpr std::string_view TAG_MENU_CHECK = "✔ ";

// Black on light colours, white on the others: the luminance
// 0.299 R + 0.587 G + 0.114 B above 150.
[[nodiscard]] Rgba8 tag_text_color(kavelon_domain::TagColor background);

[[nodiscard]] TagMenuJob tag_menu_job(std::string_view name, bool assigned, kavelon_domain::TagColor color);

}  // namespace kavelon_tags
