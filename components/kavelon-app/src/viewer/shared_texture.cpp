/*
 * Uploads decoded pixels as a texture with shared ownership. The deleter destroys the texture
 * through its manager when the last owner lets go, so the manager must outlive every
 * SharedTexture. A failed upload gives nullptr, which callers must test.
 */
#include "kavelon_app/viewer/shared_texture.hpp"

namespace kavelon_app {

SharedTexture share_texture(kavelon_ui::TextureManager& manager, kavelon_ui::TextureHandle handle) {
    return SharedTexture(new kavelon_ui::TextureHandle(handle), [&manager](const kavelon_ui::TextureHandle* texture) {
        manager.destroy(*texture);
        delete texture;
    });
}

SharedTexture upload_texture(kavelon_ui::TextureManager& manager, const kavelon_image::Rgba8Image& image) {
    const auto handle = manager.create(static_cast<int>(image.width), static_cast<int>(image.height), image.pixels,
                                       kavelon_ui::TextureFilter::Linear);
    if (!handle) return nullptr;
    return share_texture(manager, *handle);
}

}  // namespace kavelon_app
