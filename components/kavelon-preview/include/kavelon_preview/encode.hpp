#pragma once
// The one encoder of stored previews.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_preview {

// The full-size preview cache format setting: 0 lossless WebP, 1 JPEG high
// quality, 2 (any other value) JPEG compact.
using PreviewCacheEncoding = std::uint8_t;

inline constexpr PreviewCacheEncoding ENCODING_LOSSLESS_WEBP = 0;
inline constexpr PreviewCacheEncoding ENCODING_JPEG_HIGH = 1;
inline constexpr PreviewCacheEncoding ENCODING_JPEG_COMPACT = 2;

namespace loader {

// 0: lossless WebP with alpha; 1: JPEG quality 95; other: JPEG quality 85.
// JPEG drops the alpha channel (not blended). The error is the encoder's.
std::expected<std::vector<std::uint8_t>, std::string> encode_preview(const kavelon_image::Rgba8Image& image,
                                                                      PreviewCacheEncoding encoding);
// The same; `keep_going` is asked from time to time while a WebP is
// encoded (a JPEG takes a fraction of it), and false abandons the encode.
std::expected<std::vector<std::uint8_t>, std::string> encode_preview(const kavelon_image::Rgba8Image& image,
                                                                      PreviewCacheEncoding encoding,
                                                                      const std::function<bool()>& keep_going);

// Baseline JPEG at `quality` (1..100), alpha dropped; 4:4:4 from 95 up.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const kavelon_image::Rgba8Image& image,
                                                                   int quality);
// The same from rows of `channels` bytes a pixel: 3 (RGB) or 4 (alpha dropped).
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_pixels(const std::uint8_t* pixels,
                                                                          std::uint32_t width, std::uint32_t height,
                                                                          unsigned channels, int quality);

}  // namespace loader

}  // namespace kavelon_preview
