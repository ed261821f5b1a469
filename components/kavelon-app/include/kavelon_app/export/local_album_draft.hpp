#pragma once
// What the local album window has been told so far: the folder inside which
// the album's folder is made.

#include <string>

namespace kavelon_app {

struct LocalAlbumDraft {
    std::string parent;  // display text
};

}  // namespace kavelon_app
