#pragma once
// A texture held by several owners at once (a cache, the frame that draws
// it); the renderer frees it when the last owner lets it go. UI thread
// only; the manager must outlive every handle.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kavelon_image/rgba8_image.hpp"
#include "kavelon_ui/texture_manager.hpp"

namespace kavelon_app {

using SharedTexture = std::shared_ptr<const kavelon_ui::TextureHandle>;

// Takes over the handle: destroyed through `manager` with its last copy.
[[nodiscard]] SharedTexture share_texture(kavelon_ui::TextureManager& manager, kavelon_ui::TextureHandle handle);

// Uploads the image with linear filtering; none when the renderer refuses
// it or the image is empty.
[[nodiscard]] SharedTexture upload_texture(kavelon_ui::TextureManager& manager, const kavelon_image::Rgba8Image& image);

}  // namespace kavelon_app
