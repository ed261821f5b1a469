#pragma once
// Textures of the compare view without the toolkit: the window maps a plain
// handle value to its own texture type. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_edit {

struct TextureRef {
    std::uint64_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

// Made by the window: uploads rendered frames and frees them again.
class FrameTextures {
public:
    virtual ~FrameTextures() = default;
    // Linear filtering both ways, clamped edges, no mipmaps. None when the
    // renderer refuses the image.
    virtual std::optional<TextureRef> upload(std::string_view name,
                                             const kavelon_image::Rgba8Image& image) = 0;
    virtual void release(const TextureRef& texture) = 0;
};

// A frame's texture. One the view uploaded is released when replaced or
// dropped; one borrowed from the window's own preview cache never is.
class FrameTexture {
public:
    static FrameTexture borrowed(TextureRef ref) { return FrameTexture(ref, nullptr); }
    static FrameTexture owned(TextureRef ref, std::shared_ptr<FrameTextures> owner) {
        return FrameTexture(ref, std::move(owner));
    }

    FrameTexture(FrameTexture&& other) noexcept : ref_(other.ref_), owner_(std::move(other.owner_)) {}
    FrameTexture& operator=(FrameTexture&& other) noexcept {
        if (this != &other) {
            release();
            ref_ = other.ref_;
            owner_ = std::move(other.owner_);
        }
        return *this;
    }
    FrameTexture(const FrameTexture&) = delete;
    FrameTexture& operator=(const FrameTexture&) = delete;
    ~FrameTexture() { release(); }

    const TextureRef& ref() const { return ref_; }
    bool is_owned() const { return owner_ != nullptr; }

private:
    FrameTexture(TextureRef ref, std::shared_ptr<FrameTextures> owner)
        : ref_(ref), owner_(std::move(owner)) {}
    void release() {
        if (owner_) owner_->release(ref_);
        owner_.reset();
    }

    TextureRef ref_;
    std::shared_ptr<FrameTextures> owner_;
};

}  // namespace kavelon_edit
