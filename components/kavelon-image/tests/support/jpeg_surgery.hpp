#pragma once
// JPEG files with the faults real files show: restart markers, stray bytes
// ahead of a marker, bytes lost from the entropy-coded data.

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kavelon_test {

using Bytes = std::vector<std::uint8_t>;

// Baseline JPEG with a restart marker after every `restart_rows` MCU rows.
inline Bytes encode_jpeg_with_restarts(const Bytes& rgb, int w, int h, int restart_rows, int quality = 90) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.restart_in_rows = restart_rows;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t{c.next_scanline} * w * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes result(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return result;
}

// Offset of the first marker FF `code` at or after `from`.
inline std::optional<std::size_t> find_marker(const Bytes& jpeg, std::uint8_t code, std::size_t from = 2) {
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    }
    return std::nullopt;
}

// The whole segment (marker, length and body) that starts at `at`.
inline Bytes segment_at(const Bytes& jpeg, std::size_t at) {
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
}

// The file without its segments of marker FF `code` ahead of the scan.
inline Bytes without_segments(Bytes jpeg, std::uint8_t code) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
        if (jpeg[at + 1] == code) {
            jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + length));
        } else {
            at += length;
        }
    }
    return jpeg;
}

// The Huffman table segment of class (0 DC, 1 AC) and slot, as written
// one table per segment.
inline Bytes huffman_table(const Bytes& jpeg, int table_class, int slot) {
    auto found = find_marker(jpeg, 0xC4);
    while (found) {
        if (jpeg[*found + 4] == ((table_class << 4) | slot)) return segment_at(jpeg, *found);
        found = find_marker(jpeg, 0xC4, *found + 2);
    }
    throw std::runtime_error("no such Huffman table");
}

inline Bytes inserted(Bytes jpeg, std::size_t at, const Bytes& what) {
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
    return jpeg;
}

inline Bytes erased(Bytes jpeg, std::size_t at, std::size_t count) {
    const auto first = jpeg.begin() + static_cast<std::ptrdiff_t>(at);
    jpeg.erase(first, first + static_cast<std::ptrdiff_t>(count));
    return jpeg;
}

// A photo-like frame: smooth gradients under fine noise, so every part of
// the entropy-coded data carries picture.
inline Bytes photo_rgb(int w, int h, std::uint32_t seed = 7) {
    Bytes rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / w + noise, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(((x + y) * 2) % 256 + noise, 0, 255));
        }
    }
    return rgb;
}

}  // namespace kavelon_test
