/*
 * Gives the gallery tiles in a small or a normal size, both methods taking the width from small_
 * so that the columns counted match the cells drawn.
 */
#include <imgui.h>

#include "kavelon_app/gallery/grid_view.hpp"

namespace kavelon_app {

GridView::Layout TileView::layout(float available_width) const {
    const float width = small_ ? SMALL_TILE_WIDTH : TILE_WIDTH;
    const float text = small_ ? SMALL_TILE_TEXT_HEIGHT : TILE_TEXT_HEIGHT;
    // The height is three quarters of the width, a 4:3 picture, plus the text.
    return {tile_columns(available_width, ImGui::GetStyle().ItemSpacing.x, width), width * 0.75f + text};
}

CellOutcome TileView::draw_cell(GalleryCell& cell, const CellInput& input, float row_height) {
    return cell.photo_cell(input, ImVec2(small_ ? SMALL_TILE_WIDTH : TILE_WIDTH, row_height), small_);
}

}  // namespace kavelon_app
