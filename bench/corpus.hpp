#pragma once
// Real camera photographs for the benchmarks, fetched from Debian's
// packages into the build folder on first use (scripts/fetch-corpus).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kavelon_bench {

// The file under the wallpapers folder, or nothing when it cannot be had.
inline std::optional<std::filesystem::path> corpus_file(const std::string& relative) {
    static const bool fetched = [] {
        const std::string command = std::string("'") + KAVELON_SOURCE_ROOT + "/scripts/fetch-corpus' '" +
                                    KAVELON_CORPUS_DIR + "'";
        return std::system(command.c_str()) == 0;
    }();
    const auto path = std::filesystem::path(KAVELON_CORPUS_DIR) / "usr/share/wallpapers" / relative;
    if (!fetched || !std::filesystem::is_regular_file(path)) return std::nullopt;
    return path;
}

inline std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A camera JPEG with a 44 KB EXIF block holding a 35 KB maker note and GPS.
inline const char* const kLargeExifJpeg = "ColorfulCups/contents/images/2560x1600.jpg";

}  // namespace kavelon_bench
