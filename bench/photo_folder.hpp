#pragma once
// A folder of 10,000 small real JPEGs, each with its own DateTimeOriginal,
// made once per benchmark run and shared by every file that needs it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../components/kavelon-image/tests/support/image_builders.hpp"
#include "kavelon_base/temp_dir.hpp"

namespace kavelon_bench {

inline constexpr int kPhotos = 10'000;

// Camera files are megabytes long; the large set pads each JPEG after its
// end marker to this size with a sparse hole, so the disk stays free while
// every read still sees a full-length file.
inline constexpr std::uintmax_t kLargeFileBytes = 4u << 20;

// Made once per run: real JPEGs, each with its own DateTimeOriginal.
inline std::unique_ptr<kavelon_base::TempDir> make_photo_folder(bool large) {
    auto d = std::make_unique<kavelon_base::TempDir>("kavelon-bench-local-");
    const auto rgb = kavelon_test::distinct_rgb(160, 120);
    const auto tiff = kavelon_test::ExifBuilder()
                          .ascii(kavelon_test::Ifd::Primary, 0x010F, "Canon")
                          .ascii(kavelon_test::Ifd::Primary, 0x0110, "Canon EOS R5")
                          .shorts(kavelon_test::Ifd::Primary, 0x0112, {1})
                          .ascii(kavelon_test::Ifd::Exif, 0x9003, "2024:05:06 12:00:00")
                          .build();
    const auto jpeg = kavelon_test::jpeg_with_exif(kavelon_test::encode_jpeg(rgb, 160, 120), tiff);
    const std::string marker = "2024:05:06 12:00:00";
    const auto at = std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end()) - jpeg.begin();
    for (int i = 0; i < kPhotos; ++i) {
        auto bytes = jpeg;
        char stamp[32];  // room for what the compiler assumes of int fields
        std::snprintf(stamp, sizeof stamp, "2024:05:06 %02d:%02d:%02d", (i / 3600) % 24, (i / 60) % 60, i % 60);
        std::memcpy(bytes.data() + at, stamp, 19);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        {
            std::ofstream out(d->path() / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        if (large) std::filesystem::resize_file(d->path() / name, kLargeFileBytes);
    }
    return d;
}

inline const kavelon_base::TempDir& photo_folder(bool large) {
    if (large) {
        static const auto large_set = make_photo_folder(true);
        return *large_set;
    }
    static const auto small_set = make_photo_folder(false);
    return *small_set;
}

}  // namespace kavelon_bench
