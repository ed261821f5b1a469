#pragma once
// One ZIP of the chosen frames into a local file: local originals read in
// place, Disk originals and edited copies staged in a private folder,
// every member stored, written under a temporary name beside the
// destination and renamed into place. Worker thread only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_worker.hpp"
#include "kavelon_app/backends/export_backends.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_desktop::archive {

using kavelon_app::ArchiveEntry;

inline constexpr std::string_view NO_FILES_TEXT = "нет файлов для архива";
inline constexpr std::string_view NO_RECIPE_TEXT = "нет рецепта правки";

// The bytes of a Disk original; the media registry outside tests.
using RemoteRead = std::function<std::expected<kavelon_preview::SharedBytes, std::string>(std::string_view source)>;
RemoteRead media_registry_read();

// The next value of the process-wide archive counter.
std::uint64_t next_archive_seq();

// The report's destination is the local file; on failure no partial file
// and no staging folder remain, and a file already at `destination` is
// replaced only by the final rename.
ArchiveResult write_archive(const std::filesystem::path& destination, const std::vector<ArchiveEntry>& entries,
                            const ArchiveBudget& budget, const RemoteRead& remote = media_registry_read());

}  // namespace kavelon_desktop::archive
