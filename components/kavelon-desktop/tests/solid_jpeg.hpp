/*
 * Fills an RGBA buffer with one opaque colour and passes it through the program's own preview
 * encoder, returning the JPEG as a string.
 */
#pragma once
// A 160 × 120 JPEG of one colour, as a Disk fake serves a photo.

#include <cstdint>
#include <string>
#include <vector>

#include "kavelon_preview/encode.hpp"

namespace kavelon_test {

inline std::string solid_jpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Four bytes a pixel, 76800 in all.
    std::vector<std::uint8_t> pixels(160 * 120 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    const auto bytes = kavelon_preview::loader::encode_preview(kavelon_image::Rgba8Image{160, 120, pixels},
                                                               kavelon_preview::ENCODING_JPEG_HIGH);
    // Empty when encoding fails, so a caller sees no error otherwise.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace kavelon_test
