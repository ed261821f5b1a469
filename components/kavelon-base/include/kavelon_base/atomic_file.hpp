#pragma once
// Replacing a file without ever leaving a half-written one under its name:
// the bytes go to a temporary beside it first and are renamed into place.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kavelon_base {

// Writes `bytes` to `path` through a `TempFile` (flushed with fsync before
// the rename; mode 0644 before the umask). On failure the old file is
// untouched and no temporary remains; the error is a short English
// description with the errno text.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const std::byte> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kavelon_base
