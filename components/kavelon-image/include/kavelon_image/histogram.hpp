#pragma once
// Luma and per-channel histograms of a frame (Rec. 709 luma weights).

#include <array>
#include <cstdint>

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image::histogram {

struct Histograms {
    std::array<std::uint64_t, 256> luma{};
    std::array<std::uint64_t, 256> red{};
    std::array<std::uint64_t, 256> green{};
    std::array<std::uint64_t, 256> blue{};
    // Whole pixels counted; a trailing incomplete pixel is ignored.
    std::uint64_t pixels = 0;

    bool operator==(const Histograms&) const = default;
};

// The luma bin of a pixel: round(0.2126 R + 0.7152 G + 0.0722 B), at most 255.
std::uint8_t luma_bin(std::uint8_t r, std::uint8_t g, std::uint8_t b);

Histograms compute(const Rgba8Image& image);

}  // namespace kavelon_image::histogram
