#pragma once
// The "Edited" badge in the top-left corner of a picture, shared by the
// compare cells and the full-screen viewer.

#include <imgui.h>

#include "kavelon_app/viewer/geometry.hpp"

namespace kavelon_app::compare::cell {

// At 6 points in from the corner, `offset` further down.
void draw_edited_badge(ImDrawList& painter, const viewer::Rect& picture, float offset);

}  // namespace kavelon_app::compare::cell
