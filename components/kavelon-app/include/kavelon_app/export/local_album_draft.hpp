#pragma once
// The local album window's draft (name, parent folder, frames) and what its
// copy takes of each frame.

#include <filesystem>
#include <string>

#include "kavelon_tags/local_album.hpp"

namespace kavelon_app {

using LocalAlbumDraft = kavelon_tags::LocalAlbumDraft;

// One file copied into an album folder under the frame's name.
struct AlbumCopyItem {
    std::filesystem::path source;
    std::string name;
    friend bool operator==(const AlbumCopyItem&, const AlbumCopyItem&) = default;
};

}  // namespace kavelon_app
