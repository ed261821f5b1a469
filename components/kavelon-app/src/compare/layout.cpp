/*
 * Holds the comparison's arithmetic for layout and input, without drawing anything. grid_layout
 * turns the frame count, room and splits into cell sizes, from which cell_origin and the divider
 * functions derive positions; dragged_split feeds a drag back into the split for the next layout.
 * The remaining functions turn elapsed time, keys and wheel input into new pans, zooms and angles.
 * Callers keep all state and pass it in by value or const reference.
 */
#include "kavelon_app/compare/layout.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavelon_app::compare {

namespace {

// The larger of the two components, the vertical one on a tie.
float dominant(float x, float y) { return std::abs(x) > std::abs(y) ? x : y; }

// A single row or column ignores the split. With two, 1000 usable points and a split of 0.6 give
// 600 and 400.
std::vector<float> shares(std::size_t count, float usable, float split) {
    if (count == 1) return {usable};
    return {split * usable, (1.0f - split) * usable};
}

float extent(const std::vector<float>& sides) {
    float total = 0.0f;
    for (const float side : sides) total += side;
    // Gaps lie only between sides. The empty case is tested because the unsigned size minus one
    // would wrap.
    return total + CELL_SPACING * static_cast<float>(sides.empty() ? 0 : sides.size() - 1);
}

}  // namespace

bool panel_shown_for(kavelon_settings::EditPanelMode mode, Vec2 window) {
    switch (mode) {
        case kavelon_settings::EditPanelMode::Automatic:
            // Both dimensions must be large enough; a wide but low window hides the panel.
            return window.x >= AUTO_PANEL_MIN_WIDTH && window.y >= AUTO_PANEL_MIN_HEIGHT;
        case kavelon_settings::EditPanelMode::Shown: return true;
        case kavelon_settings::EditPanelMode::Hidden: return false;
    }
    return false;
}

GridLayout grid_layout(std::size_t frames, Vec2 available, float column_split, float row_split) {
    GridLayout grid;
    grid.column_split = std::clamp(column_split, SPLIT_MIN, SPLIT_MAX);
    grid.row_split = std::clamp(row_split, SPLIT_MIN, SPLIT_MAX);
    // The splits are already clamped here, so an empty grid still returns usable ones.
    if (frames == 0) return grid;
    grid.columns = frames == 1 ? 1 : 2;
    // Rounds up, so three frames in two columns make two rows.
    grid.rows = (frames + grid.columns - 1) / grid.columns;
    const float gaps_x = static_cast<float>(grid.columns - 1) * CELL_SPACING;
    const float gaps_y = static_cast<float>(grid.rows - 1) * CELL_SPACING;
    // The gaps are taken off before the split is applied, so it divides only the space cells can
    // use.
    for (const float w : shares(grid.columns, std::max(0.0f, available.x - gaps_x), grid.column_split)) {
        // Cells never go below the minimum side, so in a small window the grid may be larger than
        // its room.
        grid.column_widths.push_back(std::max(w - COLUMN_REDUCTION, MIN_CELL_SIDE));
    }
    for (const float h : shares(grid.rows, std::max(0.0f, available.y - gaps_y), grid.row_split)) {
        grid.row_heights.push_back(std::max(h, MIN_CELL_SIDE));
    }
    return grid;
}

Vec2 cell_origin(const GridLayout& grid, Vec2 grid_min, std::size_t row, std::size_t column) {
    Vec2 at = grid_min;
    for (std::size_t c = 0; c < column && c < grid.column_widths.size(); ++c) at.x += grid.column_widths[c] + CELL_SPACING;
    for (std::size_t r = 0; r < row && r < grid.row_heights.size(); ++r) at.y += grid.row_heights[r] + CELL_SPACING;
    return at;
}

std::optional<Rect> column_divider(const GridLayout& grid, Vec2 grid_min) {
    if (grid.column_widths.size() < 2) return std::nullopt;
    // The strip is centred on the middle of the gap after the first column.
    const float middle = grid_min.x + grid.column_widths[0] + CELL_SPACING * 0.5f;
    return Rect{{middle - DIVIDER_STRIP * 0.5f, grid_min.y},
                {middle + DIVIDER_STRIP * 0.5f, grid_min.y + extent(grid.row_heights)}};
}

std::optional<Rect> row_divider(const GridLayout& grid, Vec2 grid_min) {
    if (grid.row_heights.size() < 2) return std::nullopt;
    const float middle = grid_min.y + grid.row_heights[0] + CELL_SPACING * 0.5f;
    return Rect{{grid_min.x, middle - DIVIDER_STRIP * 0.5f},
                {grid_min.x + extent(grid.column_widths), middle + DIVIDER_STRIP * 0.5f}};
}

float dragged_split(float split, float delta, float extent_points) {
    // Dividing by the length without its gap matches grid_layout, so the divider keeps pace with
    // the pointer. Over 1000 usable points a 50-point drag moves the split by 0.05.
    const float moved = split + delta / std::max(extent_points - CELL_SPACING, 1.0f);
    return std::clamp(moved, SPLIT_MIN, SPLIT_MAX);
}

GlideStep glide_step(const kavelon_edit::Glide& glide, double now) {
    const double t = std::clamp((now - glide.start_time) / GLIDE_SECONDS, 0.0, 1.0);
    // The glide starts fast and slows towards the target. Halfway through the time, 1 - 0.5 cubed
    // gives 0.875, so a move from 0 to 100 has reached 87.5.
    const auto eased = static_cast<float>(1.0 - std::pow(1.0 - t, 3.0));
    const kavelon_edit::Pan pan{glide.start.x + (glide.target.x - glide.start.x) * eased,
                                glide.start.y + (glide.target.y - glide.start.y) * eased};
    return {pan, t >= 0.9999999702};
}

// Keys apply in order, so a later one overrides the zoom set by an earlier one. Fit resets the
// whole view, the pan included.
View apply_view_keys(View view, float fit_scale, const ViewKeys& keys) {
    if (keys.zoom_in) view.zoom = clamp_zoom(view.zoom * ZOOM_STEP);
    if (keys.zoom_out) view.zoom = clamp_zoom(view.zoom / ZOOM_STEP);
    if (keys.fit) view = View{};
    // Zoom is relative to the fitted size, so actual size is its inverse: a fit scale of 0.25
    // needs zoom 4. The percentage below counts from the fitted size instead.
    if (keys.actual_size && fit_scale > 0.0f) view.zoom = clamp_zoom(1.0f / fit_scale);
    if (keys.percent) view.zoom = clamp_zoom(static_cast<float>(*keys.percent) / 100.0f);
    return view;
}

float straightened(float angle, float delta) {
    const float a = angle + delta;
    // A NaN or infinite sum becomes 0, since clamping would let NaN through.
    if (!std::isfinite(a)) return 0.0f;
    const float clamped = std::clamp(a, -STRAIGHTEN_LIMIT, STRAIGHTEN_LIMIT);
    return std::abs(clamped) < STRAIGHTEN_SNAP ? 0.0f : clamped;
}

CellWheel cell_wheel(const kavelon_ui::FrameInput& input, bool crop_mode, float page_height) {
    const kavelon_ui::Modifiers held = input.held;
    const float d = dominant(input.smooth_scroll.x, input.smooth_scroll.y);
    if (crop_mode && held.shift) return {d * (held.alt ? 0.002f : 0.01f), 1.0f};
    if (crop_mode && held.alt) return {d * 0.002f, 1.0f};
    // The window reports no pinch, so the wheel alone zooms.
    if (held.shift) return {0.0f, viewer::wheel_zoom_factor(input.wheel, page_height)};
    // Ctrl turns the wheel into the zoom gesture, counted as the Shift zoom
    // is; its smoothed remainder is no scroll then.
    std::vector<kavelon_ui::WheelEvent> zoom_events;
    for (kavelon_ui::WheelEvent event : input.wheel) {
        if (!event.mods.ctrl) continue;
        // Changes the loop's own copy, so the input's events stay as they were.
        event.mods.shift = true;
        zoom_events.push_back(event);
    }
    const float z = viewer::wheel_zoom_factor(zoom_events, page_height);
    if (std::abs(z - 1.0f) > ZOOM_CHANGE_THRESHOLD) return {0.0f, z};
    // Holding Ctrl without a zoom change returns the defaults, which keeps leftover smooth scroll
    // from reaching the line below.
    if (held.ctrl) return {};
    // Plain vertical scroll zooms gently: 40 gives a factor of 1.1.
    return {0.0f, 1.0f + 0.0025f * input.smooth_scroll.y};
}

}  // namespace kavelon_app::compare
