#pragma once
// A folder like a real shoot archive: 10,000 camera JPEGs over a few
// hundred capture days, made from the real photographs of the corpus, so
// the files differ in pixel size, byte size and EXIF (several cameras,
// maker notes, GPS on some; the ones without EXIF get a small block of
// their own with a varied orientation). Every copy has its own capture
// time and its own bytes, hence its own store key.
//
// KAVELON_BENCH_OPEN_DIR names a folder to keep the files in between runs
// (about 7 GB); without it they go into a temporary folder for this run.

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../components/kavelon-image/tests/support/image_builders.hpp"
#include "corpus.hpp"
#include "kavelon_base/temp_dir.hpp"

namespace kavelon_bench {

inline constexpr int kShootFiles = 10'000;
inline constexpr int kShootDays = 300;

struct ShootFolder {
    std::unique_ptr<kavelon_base::TempDir> owned;
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;  // by name, which is capture order
};

namespace shoot_detail {

using Bytes = std::vector<std::uint8_t>;

// Every camera JPEG of the corpus; the large 5K frames are few in a shoot.
inline std::vector<Bytes> corpus_jpegs(std::vector<Bytes>& large) {
    std::vector<Bytes> usual;
    if (!corpus_file(kLargeExifJpeg)) return usual;
    const auto root = std::filesystem::path(KAVELON_CORPUS_DIR) / "usr/share/wallpapers";
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const auto& p = e.path();
        if (e.is_regular_file() && !e.is_symlink() && p.extension() == ".jpg" && p.filename() != "screenshot.jpg") {
            paths.push_back(p);
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) (std::filesystem::file_size(p) > (1u << 20) ? large : usual).push_back(read_all(p));
    return usual;
}

inline bool is_date_at(const Bytes& b, std::size_t at) {
    static constexpr char shape[] = "dddd:dd:dd dd:dd:dd";
    for (std::size_t k = 0; k < 19; ++k) {
        const char c = static_cast<char>(b[at + k]);
        if (shape[k] == 'd' ? (c < '0' || c > '9') : c != shape[k]) return false;
    }
    return true;
}

// Every date of the first EXIF segment set to `stamp`; false when the
// file has no EXIF segment with a date.
inline bool restamp(Bytes& b, const std::string& stamp) {
    for (std::size_t pos = 2; pos + 4 <= b.size() && b[pos] == 0xFF;) {
        const std::uint8_t marker = b[pos + 1];
        if (marker == 0xDA || marker == 0xD9) return false;
        const std::size_t length = (std::size_t{b[pos + 2]} << 8) | b[pos + 3];
        const std::size_t end = std::min(b.size(), pos + 2 + length);
        if (marker == 0xE1 && end > pos + 10 && std::equal(b.begin() + pos + 4, b.begin() + pos + 8, "Exif")) {
            bool found = false;
            for (std::size_t at = pos + 10; at + 19 <= end; ++at) {
                if (!is_date_at(b, at)) continue;
                std::copy(stamp.begin(), stamp.end(), b.begin() + at);
                found = true;
            }
            return found;
        }
        pos += 2 + length;
    }
    return false;
}

inline Bytes own_exif(const Bytes& jpeg, const std::string& stamp, int i) {
    static constexpr std::uint16_t orientations[] = {1, 1, 6, 1, 8, 1, 3};
    const auto tiff = kavelon_test::ExifBuilder()
                          .ascii(kavelon_test::Ifd::Primary, 0x010F, "Canon")
                          .ascii(kavelon_test::Ifd::Primary, 0x0110, "Canon EOS R6")
                          .shorts(kavelon_test::Ifd::Primary, 0x0112, {orientations[i % 7]})
                          .ascii(kavelon_test::Ifd::Exif, 0x9003, stamp)
                          .build();
    return kavelon_test::jpeg_with_exif(jpeg, tiff);
}

// A comment after the start marker: other bytes, same pixels.
inline Bytes numbered(const Bytes& jpeg, int index) {
    const std::string text = fmt::format("copy {}", index);
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    const auto length = static_cast<std::uint16_t>(text.size() + 2);
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// About 33 frames a day, a few minutes apart, from 8 in the morning.
inline std::string capture_stamp(int i) {
    constexpr int per_day = (kShootFiles + kShootDays - 1) / kShootDays;
    const int day = i / per_day, minute = 8 * 60 + (i % per_day) * 7;
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2023, month = 0, d = day + 40;
    while (d >= month_days[month]) {
        d -= month_days[month];
        if (++month == 12) month = 0, ++year;
    }
    return fmt::format("{}:{:02}:{:02} {:02}:{:02}:{:02}", year, month + 1, d + 1, minute / 60, minute % 60, i % 60);
}

}  // namespace shoot_detail

// Made once per run; none without the corpus.
inline const ShootFolder* shoot_folder() {
    static const std::unique_ptr<ShootFolder> made = []() -> std::unique_ptr<ShootFolder> {
        std::vector<shoot_detail::Bytes> large;
        const auto usual = shoot_detail::corpus_jpegs(large);
        if (usual.empty()) return nullptr;
        auto f = std::make_unique<ShootFolder>();
        if (const char* given = std::getenv("KAVELON_BENCH_OPEN_DIR")) {
            f->folder = given;
            std::filesystem::create_directories(f->folder);
        } else {
            f->owned = std::make_unique<kavelon_base::TempDir>("kavelon-bench-shoot-");
            f->folder = f->owned->path();
        }
        for (int i = 0; i < kShootFiles; ++i) {
            const auto path = f->folder / fmt::format("IMG_{:05}.JPG", i);
            f->files.push_back(path);
            if (std::filesystem::exists(path)) continue;
            const bool big = !large.empty() && i % 16 == 15;
            auto bytes = big ? large[(i / 16) % large.size()] : usual[(i * 7) % usual.size()];
            const std::string stamp = shoot_detail::capture_stamp(i);
            if (!shoot_detail::restamp(bytes, stamp)) bytes = shoot_detail::own_exif(bytes, stamp, i);
            bytes = shoot_detail::numbered(bytes, i);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return f;
    }();
    return made.get();
}

}  // namespace kavelon_bench
