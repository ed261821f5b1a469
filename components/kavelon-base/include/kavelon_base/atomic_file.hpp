#pragma once
// Replacing a file without ever leaving a half-written one under its name:
// the bytes go to "<path>.part" first and are renamed into place.

#include <filesystem>
#include <span>
#include <string>
#include <expected>

namespace kavelon_base {

// Writes `bytes` to `path` through "<path>.part" (flushed with fsync before
// the rename). On failure the old file is untouched and no ".part" remains;
// the error is a short English description with the errno text.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const std::byte> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);
// The same through `part`, a temporary of the caller's choosing in the same
// folder: for names too long to take the suffix.
std::expected<void, std::string> write_file_atomic_through(const std::filesystem::path& path,
                                                           const std::filesystem::path& part,
                                                           std::string_view bytes);

// "<path>.part": the suffix appended to the last component.
std::filesystem::path part_path(const std::filesystem::path& path);

}  // namespace kavelon_base
