#pragma once
// The local album window's draft (name, parent folder, frames).

#include <filesystem>
#include <string>

#include "kavelon_tags/local_album.hpp"

namespace kavelon_app {

using LocalAlbumDraft = kavelon_tags::LocalAlbumDraft;

}  // namespace kavelon_app
