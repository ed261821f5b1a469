/*
 * Declares the GL implementation of the UI's texture interface, which works entirely through a
 * borrowed table of GL functions.
 */
#pragma once
// Textures of the UI as GL textures of the running context.

#include "kavelon_ui/texture_manager.hpp"
#include "shell/gl.hpp"

namespace kavelon_desktop {

class GlTextureManager final : public kavelon_ui::TextureManager {
public:
    explicit GlTextureManager(const gl::Functions& gl) : gl_(gl) {}

    std::optional<kavelon_ui::TextureHandle> create(int width, int height, std::span<const std::uint8_t> rgba,
                                                    kavelon_ui::TextureFilter filter) override;
    bool update(const kavelon_ui::TextureHandle& texture, std::span<const std::uint8_t> rgba) override;
    void destroy(const kavelon_ui::TextureHandle& texture) override;

private:
    // Held by reference: the table must outlive the manager and be loaded before the first texture
    // is created.
    const gl::Functions& gl_;
};

}  // namespace kavelon_desktop
