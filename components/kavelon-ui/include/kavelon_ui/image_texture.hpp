#pragma once
// Encoded pictures (PNG, JPEG, WebP) made into textures of the window.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui {

// Decodes the bytes (format guessed from the content) to 8-bit RGBA and
// uploads them with linear filtering. None when the bytes do not decode or
// the renderer refuses; the caller tries again on a later frame. `name`
// only goes into the log.
[[nodiscard]] std::optional<TextureHandle> load_texture(UiContext& ctx, std::string_view name,
                                                        std::span<const std::uint8_t> encoded);

}  // namespace kavelon_ui
