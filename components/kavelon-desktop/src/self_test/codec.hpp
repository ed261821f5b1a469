#pragma once
// The image codec of the self-tests: PNG and WebP files written and read
// with the format following the file name. Errors are display texts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_desktop::self_test_codec {

// `channels` is 3 (RGB) or 4 (RGBA); `pixels` holds the rows from the top
// without padding. PNG is lossless, WebP lossless too.
std::expected<void, std::string> save(const std::filesystem::path& path, std::uint32_t width,
                                      std::uint32_t height, unsigned channels,
                                      std::span<const std::uint8_t> pixels);

inline std::expected<void, std::string> save(const std::filesystem::path& path,
                                             const kavelon_image::Rgba8Image& image) {
    return save(path, image.width, image.height, 4, image.pixels);
}

// Reads a JPEG, PNG or WebP file whose content matches its name, as RGBA.
std::expected<kavelon_image::Rgba8Image, std::string> open(const std::filesystem::path& path);

}  // namespace kavelon_desktop::self_test_codec
