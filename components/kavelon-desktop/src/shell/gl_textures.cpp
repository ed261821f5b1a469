/*
 * Creates, refills and deletes the RGBA textures behind the UI's handles, using the shared GL
 * function table. Pixel data is validated against the dimensions before any upload, and creation
 * and updates leave their texture bound.
 */
#include "shell/gl_textures.hpp"

namespace kavelon_desktop {

std::optional<kavelon_ui::TextureHandle> GlTextureManager::create(int width, int height,
                                                                  std::span<const std::uint8_t> rgba,
                                                                  kavelon_ui::TextureFilter filter) {
    if (!kavelon_ui::valid_rgba(width, height, rgba)) return std::nullopt;
    // Larger sizes would make the upload fail inside GL after a name had been generated, so they
    // are refused first.
    GLint max_size = 0;
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width > max_size || height > max_size) return std::nullopt;
    GLuint id = 0;
    gl_.GenTextures(1, &id);
    if (id == 0) return std::nullopt;
    const GLint f = filter == kavelon_ui::TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    gl_.BindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete without this setting.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unpack settings are context-wide, so they are set for tightly packed rows.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return kavelon_ui::TextureHandle{id, width, height};
}

bool GlTextureManager::update(const kavelon_ui::TextureHandle& texture, std::span<const std::uint8_t> rgba) {
    // The size comes from the handle: an update replaces the whole image and cannot resize it.
    if (texture.id == 0 || !kavelon_ui::valid_rgba(texture.width, texture.height, rgba)) return false;
    gl_.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.id));
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                      rgba.data());
    return true;
}

void GlTextureManager::destroy(const kavelon_ui::TextureHandle& texture) {
    if (texture.id == 0) return;
    const auto id = static_cast<GLuint>(texture.id);
    gl_.DeleteTextures(1, &id);
}

}  // namespace kavelon_desktop
