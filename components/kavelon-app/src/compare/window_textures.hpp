#pragma once
// The compare view's textures as the window's texture manager makes them.

#include "kavelon_edit/compare/texture.hpp"
#include "kavelon_ui/texture_manager.hpp"

namespace kavelon_app::compare {

// The manager outlives every comparison: the window drops the application
// before it goes away.
class WindowTextures final : public kavelon_edit::FrameTextures {
public:
    explicit WindowTextures(kavelon_ui::TextureManager& manager) : manager_(manager) {}

    std::optional<kavelon_edit::TextureRef> upload(std::string_view name, const kavelon_image::Rgba8Image& image) override;
    void release(const kavelon_edit::TextureRef& texture) override;

private:
    kavelon_ui::TextureManager& manager_;
};

}  // namespace kavelon_app::compare
