#pragma once
// The photo formats the program opens, judged by file extension: jpg, jpeg,
// png and webp in any ASCII case, for local and remote files alike.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kavelon_local {

// The extension of the final component when it is an ordinary name: the
// bytes after the last "." unless that "." starts the name. ".jpg" has
// none, "..jpg" has "jpg", "photo." has an empty one, ".." has none.
std::optional<std::string_view> path_extension(const std::filesystem::path& path);

namespace format {

bool is_supported_extension(std::string_view extension);
// False when the path has no extension or it is not valid UTF-8.
bool is_supported_path(const std::filesystem::path& path);

}  // namespace format

}  // namespace kavelon_local
