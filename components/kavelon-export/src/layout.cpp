/*
 * Builds the relative folder path for an exported photo and checks whether its pixels suffice for
 * a print format. Root, format and tag texts are cleaned by sanitize_component and then joined by
 * push_component, while the fixed orientation names are joined directly. A piece that is empty or
 * can't be used is left out, so the path gets shorter instead of gaining an empty level.
 */
#include "kavelon_export/layout.hpp"

#include <algorithm>
#include <filesystem>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_export {

namespace {

// The slash is replaced too, so a root of "a/b" stays one folder, "a_b".
bool replaced_char(char32_t ch) {
    switch (ch) {
        case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
            return true;
        default: return kavelon_base::is_control_char(ch);
    }
}

void push_sanitized(std::string& path, std::string_view text) {
    if (auto component = routing::sanitize_component(text)) routing::push_component(path, *component);
}

}  // namespace

std::string_view orientation_folder(Orientation orientation) {
    switch (orientation) {
        case Orientation::Portrait: return "portrait";
        case Orientation::Landscape: return "landscape";
        case Orientation::None: break;
    }
    // push_component ignores the empty name, so None adds no level.
    return {};
}

// Points into the format table, or is null for an unknown token.
const PrintFormat* print_format(std::string_view token) {
    const auto found = std::ranges::find(PRINT_FORMAT_SIZES, token, &PrintFormat::token);
    return found == std::end(PRINT_FORMAT_SIZES) ? nullptr : &*found;
}

// Sides are compared short to short and long to long, so rotation doesn't matter, and the weaker
// side decides. On 100 x 150 mm, 1200 x 1800 px gives about 305 dpi on both sides and passes 300;
// 1200 x 1600 gives 271 on the long side and fails.
bool passes_resolution(const PrintFormat& format, std::uint32_t width, std::uint32_t height, std::uint32_t dpi) {
    const float short_px = static_cast<float>(std::min(width, height));
    const float long_px = static_cast<float>(std::max(width, height));
    const float dpi_short = short_px / (static_cast<float>(format.short_mm) / 25.4f);
    const float dpi_long = long_px / (static_cast<float>(format.long_mm) / 25.4f);
    return std::min(dpi_short, dpi_long) >= static_cast<float>(dpi);
}

namespace routing {

// Joins `piece` as it is; cleaning it is up to the caller.
void push_component(std::string& path, std::string_view piece) {
    if (piece.empty()) return;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(piece);
}

std::optional<std::string> sanitize_component(std::string_view text) {
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t at = 0; at < trimmed.size();) {
        const auto step = kavelon_base::decode_utf8(trimmed, at);
        if (step.valid && replaced_char(step.ch)) {
            out.push_back('_');
        } else {
            // Malformed bytes are copied through unchanged.
            out.append(trimmed.substr(at, step.length));
        }
        at += step.length;
    }
    std::string result(kavelon_base::trim_white_space(out));
    if (result == "." || result == "..") return std::nullopt;
    while (!result.empty() && result.back() == '.') result.pop_back();
    // Removing dots can expose a space, as in "trip .".
    result = std::string(kavelon_base::trim_white_space(result));
    if (result.empty()) return std::nullopt;
    return result;
}

// Slashes in a tag name make nested folders, and each level is cleaned by itself: "Trip//Rome"
// gives Trip/Rome. The last piece sets `start` past the end, which stops the loop.
void push_tag_path(std::string& path, std::string_view tag_name) {
    std::size_t start = 0;
    while (start <= tag_name.size()) {
        const std::size_t slash = std::min(tag_name.find('/', start), tag_name.size());
        push_sanitized(path, tag_name.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string layout_subdir(std::string_view root, Orientation orientation, std::span<const std::string> tags) {
    std::string path;
    push_sanitized(path, root);
    routing::push_component(path, orientation_folder(orientation));
    for (const std::string& tag : tags) push_tag_path(path, tag);
    return path;
}

// Keeps the last path component. A name ending in a slash has none and becomes "photo".
std::string display_name(std::string_view name) {
    const std::filesystem::path last = std::filesystem::path(name).filename();
    if (last.empty() || last == "." || last == "..") return "photo";
    return kavelon_base::utf8_lossy(last.native());
}

}  // namespace routing

namespace export_plan {

// The format sits between root and orientation, as in Prints/10x15/portrait/Trip/Rome.
std::string print_subdir(std::string_view root, std::string_view format, Orientation orientation,
                         std::span<const std::string> tags) {
    std::string path;
    push_sanitized(path, root);
    push_sanitized(path, format);
    routing::push_component(path, orientation_folder(orientation));
    for (const std::string& tag : tags) routing::push_tag_path(path, tag);
    return path;
}

}  // namespace export_plan

}  // namespace kavelon_export
