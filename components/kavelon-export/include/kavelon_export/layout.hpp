#pragma once
// Folder names of an export's layout. Every name built from user or remote
// text goes through `sanitize_component`, so a laid-out path stays inside
// the export target. Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavelon_export {

enum class Orientation : std::uint8_t { None, Portrait, Landscape };

// A print size in millimetres.
struct PrintFormat {
    std::string_view token;
    std::uint32_t short_mm;
    std::uint32_t long_mm;
};

inline constexpr PrintFormat PRINT_FORMAT_SIZES[] = {
    {"10x15", 100, 150}, {"13x18", 130, 180}, {"A5", 148, 210}, {"A4", 210, 297}};

// The format of exactly this token, letter case included.
[[nodiscard]] const PrintFormat* print_format(std::string_view token);
// The frame fills the format at `dpi` or more, in single precision.
[[nodiscard]] bool passes_resolution(const PrintFormat& format, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t dpi);

// "portrait", "landscape", or empty for none.
[[nodiscard]] std::string_view orientation_folder(Orientation orientation);

namespace routing {

// Appends a path piece with "/" before it unless the path is empty or ends
// with one; an empty piece adds nothing.
void push_component(std::string& path, std::string_view piece);
// One safe folder-name component, or none.
[[nodiscard]] std::optional<std::string> sanitize_component(std::string_view text);
// Appends the tag's "/"-separated pieces as folders, each sanitised.
void push_tag_path(std::string& path, std::string_view tag_name);
[[nodiscard]] std::string layout_subdir(std::string_view root, Orientation orientation,
                                        std::span<const std::string> tags);
// The last component of `name` when it is a normal file name (invalid
// UTF-8 replaced), otherwise "photo".
[[nodiscard]] std::string display_name(std::string_view name);

}  // namespace routing

namespace export_plan {

[[nodiscard]] std::string print_subdir(std::string_view root, std::string_view format, Orientation orientation,
                                       std::span<const std::string> tags);

}  // namespace export_plan

}  // namespace kavelon_export
