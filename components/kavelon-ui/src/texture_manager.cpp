/*
 * Keeps no pixels: it checks sizes, hands out ids and counts live textures, with id 0 meaning no
 * texture.
 */
#include "kavelon_ui/texture_manager.hpp"

namespace kavelon_ui {

std::optional<TextureHandle> NullTextureManager::create(int width, int height, std::span<const std::uint8_t> rgba,
                                                        TextureFilter) {
    if (!valid_rgba(width, height, rgba)) return std::nullopt;
    ++live_;
    return TextureHandle{next_id_++, width, height};
}

bool NullTextureManager::update(const TextureHandle& texture, std::span<const std::uint8_t> rgba) {
    return texture.id != 0 && valid_rgba(texture.width, texture.height, rgba);
}

void NullTextureManager::destroy(const TextureHandle& texture) {
    // Ids are not tracked, so the count relies on one destroy for each created handle.
    if (texture.id != 0 && live_ > 0) --live_;
}

}  // namespace kavelon_ui
