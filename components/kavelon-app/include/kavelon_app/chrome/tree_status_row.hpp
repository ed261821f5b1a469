#pragma once
// One dimmed line of the directory tree (its loading or error text),
// indented like a tree entry at the same depth.

#include <cstdint>
#include <string_view>

namespace kavelon_app {

// 18 points for the first level and 14 more for each level below it.
[[nodiscard]] constexpr float tree_indent(std::uint32_t depth) { return 18.0f + 14.0f * static_cast<float>(depth); }

void tree_status_row(std::uint32_t depth, std::string_view text);

}  // namespace kavelon_app
