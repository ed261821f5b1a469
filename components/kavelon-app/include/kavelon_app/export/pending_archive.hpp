#pragma once
// The archive being prepared in the "Export to ZIP" window; the window is
// shown exactly while one is held.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_app/backends/export_backends.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace kavelon_app {

// The plan's counts as the window shows them.
struct ArchiveFigures {
    std::size_t files = 0;
    std::uint64_t total_bytes = 0;
    std::size_t originals = 0;
    std::size_t edited = 0;
};

struct PendingArchive {
    std::vector<kavelon_domain::PhotoId> ids;  // fixed when the window opened
    std::string name;
    std::string disk_path;
    ArchiveTarget target = ArchiveTarget::LocalFile;
    kavelon_settings::ExportMode mode = kavelon_settings::ExportMode::Both;
    // Planned on opening and again when the mode changes, never per frame.
    ArchiveFigures figures;
    kavelon_settings::ExportMode figures_mode = kavelon_settings::ExportMode::Both;
    bool planned = false;
};

}  // namespace kavelon_app
