#pragma once
// The stored size from a JPEG's frame header, walking the marker segments
// through any reader, so a file's header can be found past a large run of
// application segments without reading the pixel data.

#include <cstdint>
#include <optional>

#include "kavelon_image/decode.hpp"

namespace kavelon_image::detail {

// `read(offset, length, out)` copies exactly `length` bytes or returns false.
template <class Read>
std::optional<ImageSize> jpeg_frame_size(Read&& read) {
    const auto be16 = [](const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); };
    std::uint64_t pos = 2;
    std::uint8_t byte = 0;
    while (true) {
        if (!read(pos, 1, &byte) || byte != 0xFF) return std::nullopt;
        // Fill bytes may pad a marker.
        do {
            ++pos;
            if (!read(pos, 1, &byte)) return std::nullopt;
        } while (byte == 0xFF);
        const std::uint8_t marker = byte;
        ++pos;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        std::uint8_t segment[7];
        if (!read(pos, 2, segment)) return std::nullopt;
        const std::uint16_t length = be16(segment);
        if (length < 2) return std::nullopt;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (length < 7 || !read(pos, 7, segment)) return std::nullopt;
            const ImageSize size{be16(segment + 5), be16(segment + 3)};
            if (size.width == 0 || size.height == 0) return std::nullopt;
            return size;
        }
        pos += length;
    }
}

}  // namespace kavelon_image::detail
