#pragma once
// The grid of cells and its two dividers in the room the view leaves.

#include <utility>
#include <vector>

#include "kavelon_app/compare/cell_types.hpp"
#include "kavelon_app/viewer/geometry.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare {

// Draws every cell row by row in `room` (screen points) and the dividers
// after them; gives each cell's report with its frame, in cell order.
std::vector<std::pair<std::size_t, CellResult>> draw_grid(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx,
                                                          const kavelon_tags::TagCatalog& catalog, const viewer::Rect& room);

}  // namespace kavelon_app::compare
