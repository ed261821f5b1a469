#pragma once
// The strings of an EXIF ASCII value.

#include <string>
#include <string_view>
#include <vector>

namespace kavelon_image::exif {

// Split at NUL, without the empty piece a final terminator leaves.
inline std::vector<std::string> split_ascii(std::string_view raw) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto nul = raw.find('\0', start);
        out.emplace_back(raw.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

}  // namespace kavelon_image::exif
