/*
 * Passes frame images to the window's texture manager and gives its textures back, turning sizes
 * between the unsigned numbers of the view and the manager's int.
 */
#include "window_textures.hpp"

#include <limits>

namespace kavelon_app::compare {

std::optional<kavelon_edit::TextureRef> WindowTextures::upload(std::string_view, const kavelon_image::Rgba8Image& image) {
    constexpr auto LIMIT = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    // A side beyond the int range would turn negative in the casts below, so such an image gets no
    // texture.
    if (image.width > LIMIT || image.height > LIMIT) return std::nullopt;
    const auto texture = manager_.create(static_cast<int>(image.width), static_cast<int>(image.height), image.pixels,
                                         kavelon_ui::TextureFilter::Linear);
    if (!texture) return std::nullopt;
    return kavelon_edit::TextureRef{texture->id, image.width, image.height};
}

void WindowTextures::release(const kavelon_edit::TextureRef& texture) {
    manager_.destroy({texture.id, static_cast<int>(texture.width), static_cast<int>(texture.height)});
}

}  // namespace kavelon_app::compare
