#pragma once
// Textures from RGBA images, owned by the renderer. The UI only keeps
// handles; the null manager stands in where nothing is drawn (tests).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <imgui.h>

namespace kavelon_ui {

enum class TextureFilter : std::uint8_t { Linear, Nearest };

struct TextureHandle {
    std::uint64_t id = 0;
    int width = 0;
    int height = 0;

    ImTextureID imgui_id() const { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)); }
    friend bool operator==(const TextureHandle&, const TextureHandle&) = default;
};

class TextureManager {
public:
    virtual ~TextureManager() = default;
    // `rgba` holds width × height × 4 bytes, rows top to bottom. None when the
    // size is zero, the bytes are short, or the renderer refuses.
    virtual std::optional<TextureHandle> create(int width, int height, std::span<const std::uint8_t> rgba,
                                                TextureFilter filter) = 0;
    // Replaces the pixels of a texture of the same size; false otherwise.
    virtual bool update(const TextureHandle& texture, std::span<const std::uint8_t> rgba) = 0;
    virtual void destroy(const TextureHandle& texture) = 0;
};

// Shared size check of every manager.
inline bool valid_rgba(int width, int height, std::span<const std::uint8_t> rgba) {
    return width > 0 && height > 0 &&
           rgba.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

class NullTextureManager final : public TextureManager {
public:
    std::optional<TextureHandle> create(int width, int height, std::span<const std::uint8_t> rgba,
                                        TextureFilter filter) override;
    bool update(const TextureHandle& texture, std::span<const std::uint8_t> rgba) override;
    void destroy(const TextureHandle& texture) override;

    std::size_t live() const { return live_; }

private:
    std::uint64_t next_id_ = 1;
    std::size_t live_ = 0;
};

}  // namespace kavelon_ui
