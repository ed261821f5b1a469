#pragma once
// Files an export writes: always new, never through a link, placed under
// their final name only at the end (filled in a `TempFile`).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "kavelon_base/temp_file.hpp"

namespace kavelon_export {

using kavelon_base::NewFile;
using kavelon_base::TempFile;

enum class Placement : std::uint8_t { Placed, Taken };

// Renames `from` onto `to` unless something is already there: then Taken
// and `from` stays. Where the file system refuses the no-replace rename,
// a hard link stands in, and where it has none, a check before the rename.
std::expected<Placement, std::error_code> place_new(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

// A fresh folder "{prefix}XXXXXX" in the system temporary folder, made by
// mkdtemp (mode 0700): never one somebody else put there.
std::expected<std::filesystem::path, std::error_code> new_temp_folder(std::string_view prefix);

// Removes a partial file; a failure is ignored.
void discard(const std::filesystem::path& path);

namespace testing {
// Runs right before every `place_new`, with its target; empty to clear.
void set_before_place(std::function<void(const std::filesystem::path&)> hook);
}  // namespace testing

}  // namespace kavelon_export
