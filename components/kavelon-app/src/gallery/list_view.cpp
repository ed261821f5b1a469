/*
 * Lays the grid view out as a list: one column of fixed-height rows, each as wide as the space
 * left.
 */
#include <algorithm>

#include <imgui.h>

#include "kavelon_app/gallery/grid_view.hpp"

namespace kavelon_app {

GridView::Layout ListView::layout(float) const { return {1, LIST_ROW_HEIGHT}; }

CellOutcome ListView::draw_cell(GalleryCell& cell, const CellInput& input, float row_height) {
    return cell.list_row(input, ImVec2(std::max(1.0f, ImGui::GetContentRegionAvail().x), row_height));
}

}  // namespace kavelon_app
