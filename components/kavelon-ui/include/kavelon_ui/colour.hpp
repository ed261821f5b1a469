#pragma once
// Colours given with premultiplied alpha, as the toolkit's draw lists take
// them: they blend with straight alpha, so each channel is divided by the
// alpha first. Exact for every channel up to the alpha; a channel above it
// (an additive colour) cannot be expressed and is drawn at full strength.

#include <cstdint>

#include <imgui.h>

namespace kavelon_ui {

[[nodiscard]] ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace kavelon_ui
