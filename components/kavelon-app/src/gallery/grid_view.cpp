/*
 * Draws the visible gallery frames as scrolling rows of cells and reports what was shown and
 * clicked. GridView::draw takes the columns and row height from layout, has the frames split into
 * bands and passes itself to virtual_bands. draw_row adds one row's cells, requested indices and
 * actions to the frame being built. It reads input_ and frame_, which draw sets just around that
 * call, so it must not run outside it.
 */
#include "kavelon_app/gallery/grid_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>

#include "kavelon_ui/input.hpp"

namespace kavelon_app {

// N tiles need only N - 1 gaps, so one spacing is added to the width before dividing: 1000
// available, spacing 10 and tiles of 190 give 1010 / 200 = 5.05, so 5 columns.
std::size_t tile_columns(float available, float spacing, float tile_width) {
    const double fit = std::floor((static_cast<double>(available) + spacing) / (static_cast<double>(tile_width) + spacing));
    if (!(fit > 0.0)) return 1;  // negative, zero or not a number
    // Converting a double too large for size_t is undefined, so the limit is returned before the
    // cast.
    if (fit >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return std::max<std::size_t>(1, static_cast<std::size_t>(fit));
}

// Scales scroll points so that one line's worth moves one whole row. A row_step of 1 or less, or
// not a number, passes the points through unscaled.
float wheel_travel(float points, float row_step) {
    if (!(row_step > 1.0f)) return points;
    return points / kavelon_ui::POINTS_PER_LINE * row_step;
}

GridFrame GridView::draw(const GridInput& input) {
    GridFrame frame;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The scroll area always keeps its scroll bar, so the cells fit beside it.
    const Layout shape = layout(ImGui::GetContentRegionAvail().x - style.ScrollbarSize);
    row_height_ = shape.row_height;
    const auto bands = gallery_bands::gallery_bands(input.visible, input.items, shape.columns, shape.row_height,
                                                    HEADER_BAND_HEIGHT, input.group_by_day, input.orientation,
                                                    input.day_groups);
    input_ = &input;
    frame_ = &frame;
    // Starts at the highest value so that draw_row can lower it with min.
    frame.first_position = input.visible.size();
    frame.outcome = gallery_bands::virtual_bands(bands, input.scroll, *this);
    input_ = nullptr;
    frame_ = nullptr;
    // If no row was drawn, the start still lies past the end; pulling it back gives an empty
    // range.
    if (frame.first_position > frame.end_position) frame.first_position = frame.end_position;
    if (frame.outcome.background_clicked) frame.actions.clear_selection = true;
    // A page is what was shown whole, so no frame is skipped.
    const PageMeasure& page = frame.outcome.page;
    frame.measures = GridMeasures{shape.columns,
                                  std::max(shape.columns, page.whole_cells),
                                  style.ItemSpacing.y + shape.row_height,
                                  frame.outcome.scroll_offset,
                                  page.down,
                                  page.up};
    return frame;
}

void GridView::draw_row(const GalleryBand& band) {
    const GridInput& in = *input_;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    GalleryCell cell(ctx_, menu_);
    // The last row of a band may be short, so the end is also held to the visible count.
    const std::size_t end = std::min(band.first + cells_per_row(band), in.visible.size());
    for (std::size_t pos = band.first; pos < end; ++pos) {
        const std::size_t index = in.visible[pos];
        if (index >= in.items.size()) continue;
        if (pos > band.first) ImGui::SameLine(0.0f, spacing);
        frame_->requested.push_back(index);
        const CellInput input = cells_.cell_input(index);
        CellOutcome::record(draw_cell(cell, input, row_height_), in.items[index], frame_->actions);
    }
    frame_->first_position = std::min(frame_->first_position, band.first);
    frame_->end_position = std::max(frame_->end_position, end);
}

}  // namespace kavelon_app
