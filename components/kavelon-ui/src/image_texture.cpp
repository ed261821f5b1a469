/*
 * Decodes image bytes, converts them to RGBA8 and hands the pixels to the context's texture
 * manager for a linearly filtered texture. The result is empty if decoding fails, which is logged,
 * or if the manager creates no texture.
 */
#include "kavelon_ui/image_texture.hpp"

#include "kavelon_base/log.hpp"
#include "kavelon_image/decode.hpp"

namespace kavelon_ui {

std::optional<TextureHandle> load_texture(UiContext& ctx, std::string_view name,
                                          std::span<const std::uint8_t> encoded) {
    auto frame = kavelon_image::decode_image(encoded);
    if (!frame) {
        LOG_WARN("ui", "картинка {} не декодирована: {}", name, frame.error().message());
        return std::nullopt;
    }
    const kavelon_image::Rgba8Image rgba = kavelon_image::to_rgba8(*frame);
    return ctx.textures().create(static_cast<int>(rgba.width), static_cast<int>(rgba.height), rgba.pixels,
                                 TextureFilter::Linear);
}

}  // namespace kavelon_ui
