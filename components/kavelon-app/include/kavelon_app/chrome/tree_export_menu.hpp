#pragma once
// The folder tree's copy menu: the selection sent to the folder under the
// pointer, as it is, filed by tags or as disc images. The demo tour asks for
// plain copies whatever the stored layout says.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kavelon_app {

enum class TreeExportRequest : std::uint8_t { Copy = 0, ByTags = 1, IsoImages = 2, Plain = 3 };

struct TreeExport {
    std::filesystem::path folder;
    TreeExportRequest request = TreeExportRequest::Copy;
};

// Draws the entries inside an open context menu; the chosen one fills `slot`.
void tree_export_menu(const std::filesystem::path& folder, std::optional<TreeExport>& slot);

}  // namespace kavelon_app
