/*
 * Lays the comparison's cells out in a child region and draws the dividers that resize them. Each
 * frame computes the layout from the stored splits, draws the cells at explicit positions and then
 * lets a divider drag change the splits. The new splits therefore shape the grid on the next
 * frame. Cell results are returned with their index in the entries for the caller to act on.
 */
#include "grid.hpp"

#include <algorithm>

#include <imgui.h>

#include "kavelon_app/compare/cell.hpp"
#include "kavelon_app/compare/view_rules.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare {

using kavelon_edit::Comparison;

namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// One divider: a drag strip, and a line along the gap's middle.
void divider(const char* id, const Rect& strip, bool vertical, float extent, float& split) {
    ImGui::SetCursorScreenPos(im(strip.min));
    // The button stays active while the mouse is held, so a drag goes on after the pointer leaves
    // the strip.
    ImGui::InvisibleButton(id, im(strip.size()));
    const bool active = ImGui::IsItemActive();
    const bool lit = active || ImGui::IsItemHovered();
    if (lit) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (active) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        // Only movement across the divider counts, and dragged_split turns it into a share of the
        // extent.
        split = dragged_split(split, vertical ? d.x : d.y, extent);
    }
    const layout::Stroke stroke = layout::divider_stroke(lit);
    const Vec2 c = strip.centre();
    const ImVec2 from = vertical ? ImVec2(c.x, strip.min.y) : ImVec2(strip.min.x, c.y);
    const ImVec2 to = vertical ? ImVec2(c.x, strip.max.y) : ImVec2(strip.max.x, c.y);
    ImGui::GetWindowDrawList()->AddLine(from, to, stroke.colour, stroke.width);
}

std::vector<std::pair<std::size_t, CellResult>> cells_and_dividers(Comparison& view, kavelon_ui::UiContext& ctx,
                                                                   const kavelon_tags::TagCatalog& catalog) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const GridLayout grid = grid_layout(view.entries.size(), {room.x, room.y}, view.column_split, view.row_split);
    // The layout returns the splits clamped to their limits. Writing them back makes the next drag
    // start from the split actually drawn.
    view.column_split = grid.column_split;
    view.row_split = grid.row_split;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(CELL_SPACING, CELL_SPACING));
    // Runs once per frame before the cells, so they are all drawn after the same glide step.
    advance_glide(view, ctx.input_time(), *ctx.repainter());
    std::vector<std::pair<std::size_t, CellResult>> results;
    for (std::size_t row = 0; row < grid.rows; ++row) {
        for (std::size_t column = 0; column < grid.columns; ++column) {
            const std::size_t i = row * grid.columns + column;
            // The last row may have an empty place: three frames in two columns leave index 3
            // without an entry.
            if (i >= view.entries.size()) continue;
            ImGui::SetCursorScreenPos(im(cell_origin(grid, {start.x, start.y}, row, column)));
            const CellContext cell = cell_context(view, i, grid.rows, catalog);
            results.emplace_back(i, cell::draw_cell(ctx, view.entries[i], cell, grid.column_widths[column],
                                                    grid.row_heights[row]));
        }
    }
    ImGui::PopStyleVar();
    // Dividers exist only where there are two columns or two rows. Both use the layout computed
    // above, even if the first has just changed its split.
    if (const auto strip = column_divider(grid, {start.x, start.y})) {
        divider("compare_col_divider", *strip, true, room.x, view.column_split);
    }
    if (const auto strip = row_divider(grid, {start.x, start.y})) {
        divider("compare_row_divider", *strip, false, room.y, view.row_split);
    }
    // The window's content is the grid, whatever the cells left the cursor at.
    ImGui::SetCursorScreenPos(start);
    // The dummy item claims the whole room as content, with a floor of 1 point when there is none.
    ImGui::Dummy(ImVec2(std::max(room.x, 1.0f), std::max(room.y, 1.0f)));
    return results;
}

}  // namespace

std::vector<std::pair<std::size_t, CellResult>> draw_grid(Comparison& view, kavelon_ui::UiContext& ctx,
                                                          const kavelon_tags::TagCatalog& catalog, const Rect& room) {
    ImGui::SetCursorScreenPos(im(room.min));
    // BeginChild reads a size of zero as all the remaining room, so an empty room is passed as 1
    // point.
    const ImVec2 size(std::max(room.width(), 1.0f), std::max(room.height(), 1.0f));
    std::vector<std::pair<std::size_t, CellResult>> results;
    // A region of its own, so the grid's room and ids are its own.
    if (ImGui::BeginChild("compare_grid", size, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        // With no entries the message stands in for the grid, and the results stay empty.
        if (view.entries.empty()) {
            ImGui::TextUnformatted(i18n::tr(i18n::keys::no_frames_to_compare).data());
        } else {
            results = cells_and_dividers(view, ctx, catalog);
        }
    }
    ImGui::EndChild();
    return results;
}

}  // namespace kavelon_app::compare
