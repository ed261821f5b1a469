/*
 * Compresses a generated gradient to JPEG in memory and writes bytes or text to a path, replacing
 * what was there.
 */
#pragma once
// Image files made by the tests themselves.

#include <turbojpeg.h>

#include <fstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace preview_test {

inline std::vector<std::uint8_t> jpeg_bytes(std::uint32_t w, std::uint32_t h, int quality = 90) {
    const kavelon_image::Rgba8Image image = gradient(w, h);
    tjhandle handle = tjInitCompress();
    // Starting from null makes TurboJPEG allocate the buffer, which tjFree must then release.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows without padding, 4 bytes a pixel.
    const int rc = tjCompress2(handle, image.pixels.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGBX,
                               &out, &size, TJSAMP_420, quality, 0);
    std::vector<std::uint8_t> bytes;
    if (rc == 0) bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    // Checked after the cleanup, so a failed compression leaks nothing; the caller then gets empty
    // bytes.
    EXPECT_EQ(rc, 0);
    return bytes;
}

inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline fs::path write_jpeg(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    write_file(path, jpeg_bytes(w, h));
    return path;
}

}  // namespace preview_test
