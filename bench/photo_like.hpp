#pragma once
// A 24-megapixel, photo-like JPEG made once per benchmark run: smooth
// gradients with fine noise, so the entropy coder has real work (a flat
// frame would flatter every decoder).

#include <algorithm>

#include "../components/kavelon-image/tests/support/image_builders.hpp"

namespace kavelon_bench {

inline constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

inline const kavelon_test::Bytes& photo_like_jpeg() {
    static const kavelon_test::Bytes jpeg = [] {
        kavelon_test::Bytes rgb(std::size_t{kPhotoWidth} * kPhotoHeight * 3);
        std::uint32_t seed = 12345;
        for (int y = 0; y < kPhotoHeight; ++y) {
            for (int x = 0; x < kPhotoWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 28) - 8;
                std::uint8_t* p = &rgb[(std::size_t{static_cast<std::size_t>(y)} * kPhotoWidth + x) * 3];
                p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kPhotoWidth + noise, 0, 255));
                p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kPhotoHeight + noise, 0, 255));
                p[2] = static_cast<std::uint8_t>(std::clamp(((x + y) / 16) % 256 + noise, 0, 255));
            }
        }
        return kavelon_test::encode_jpeg(rgb, kPhotoWidth, kPhotoHeight, 90, TJSAMP_420);
    }();
    return jpeg;
}

}  // namespace kavelon_bench
