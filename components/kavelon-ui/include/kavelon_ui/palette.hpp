#pragma once
// The interface's two looks: the toolkit's own dark and light colours,
// moved only where a text would not read on its ground (4.5:1) or a
// control would not stand out from it (3:1), and the colours texts take
// beyond the toolkit's own. UI thread only.

#include <imgui.h>

#include <cstdint>

namespace kavelon_ui {

enum class Palette : std::uint8_t { Dark, Light };

// Sets every colour of `style`; in the light look, frames and buttons get
// a border, their fills being as light as the window's.
void apply_palette(Palette palette, ImGuiStyle& style);

// The palette of the ground the current window is drawn on: a light
// window fill is the light one, whatever was applied.
[[nodiscard]] Palette palette_of(const ImGuiStyle& style);

// Text roles of the current ground.
[[nodiscard]] ImVec4 error_text();
[[nodiscard]] ImVec4 warning_text();
[[nodiscard]] ImVec4 link_text();
[[nodiscard]] ImVec4 error_text(Palette palette);
[[nodiscard]] ImVec4 warning_text(Palette palette);
[[nodiscard]] ImVec4 link_text(Palette palette);

}  // namespace kavelon_ui
