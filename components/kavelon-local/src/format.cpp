/*
 * Decides by file name alone whether a path is a supported image: path_extension finds the
 * extension, and the format functions match it against a fixed list without regard to ASCII case.
 */
#include "kavelon_local/format.hpp"

#include <array>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_local {

std::optional<std::string_view> path_extension(const std::filesystem::path& path) {
    std::string_view text = path.native();
    // A trailing separator still names the last component.
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    const auto slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension, so ".jpg" has none, while ".h.png"
    // gives "png". "photo." gives an empty extension, which is not the same as none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // The view points into the path's text, so the path must outlive it.
    return name.substr(dot + 1);
}

namespace format {

bool is_supported_extension(std::string_view extension) {
    static constexpr std::array<std::string_view, 4> kSupported{"jpg", "jpeg", "png", "webp"};
    for (const auto supported : kSupported) {
        if (kavelon_base::ascii_iequals(extension, supported)) return true;
    }
    return false;
}

bool is_supported_path(const std::filesystem::path& path) {
    const auto extension = path_extension(path);
    return extension && kavelon_base::is_valid_utf8(*extension) && is_supported_extension(*extension);
}

}  // namespace format

}  // namespace kavelon_local
