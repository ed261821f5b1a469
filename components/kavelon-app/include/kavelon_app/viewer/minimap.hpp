#pragma once
// The viewer's minimap: the whole frame small in the image area's
// bottom-left corner with the visible part outlined.

#include <imgui.h>

#include "kavelon_app/viewer/geometry.hpp"

namespace kavelon_app::viewer {

struct Minimap {
    static void draw(const Rect& minimap, ImDrawList& painter, ImTextureID texture, const Rect& image, const Rect& view);
};

}  // namespace kavelon_app::viewer
