#pragma once
// The compare view's arithmetic, free of the toolkit: the grid of cells and
// its dividers, the automatic edit panel, the pan glide, the zoom keys, the
// straighten wheel and the wheel's zoom. Points throughout, y downwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kavelon_app/viewer/geometry.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_ui/input.hpp"

namespace kavelon_app::compare {

using viewer::Rect;
using viewer::Vec2;

inline constexpr float AUTO_PANEL_MIN_WIDTH = 960.0f;
inline constexpr float AUTO_PANEL_MIN_HEIGHT = 620.0f;
inline constexpr float SIDE_PANEL_WIDTH = 360.0f;
inline constexpr float SIDE_PANEL_MIN_WIDTH = 260.0f;
inline constexpr float CELL_SPACING = 4.0f;
inline constexpr float SPLIT_MIN = 0.2f;
inline constexpr float SPLIT_MAX = 0.8f;
inline constexpr float COLUMN_REDUCTION = 18.0f;
inline constexpr float MIN_CELL_SIDE = 80.0f;
inline constexpr float DIVIDER_STRIP = 12.0f;
inline constexpr Vec2 FULLSCREEN_BUTTON_OFFSET{-8.0f, 8.0f};
inline constexpr double GLIDE_SECONDS = 0.18;
inline constexpr float STRAIGHTEN_LIMIT = 45.0f;
inline constexpr float STRAIGHTEN_SNAP = 0.01f;
// The zoom range, its key step and the zoom that counts as none are the
// viewer's.
using viewer::clamp_zoom;
using viewer::ZOOM_CHANGE_THRESHOLD;
using viewer::ZOOM_STEP;

// Whether the edit panel shows this frame: by the window's content size
// while automatic, else as the user set it.
[[nodiscard]] bool panel_shown_for(kavelon_settings::EditPanelMode mode, Vec2 window);

struct GridLayout {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::vector<float> column_widths;  // what each cell of the column is given
    std::vector<float> row_heights;
    float column_split = 0.5f;  // clamped
    float row_split = 0.5f;
};

// One or two columns, as many rows as the frames need; `available` is the
// room below the toolbar and beside the edit panel.
[[nodiscard]] GridLayout grid_layout(std::size_t frames, Vec2 available, float column_split, float row_split);

// Where cell (row, column) starts, from the grid's top-left corner.
[[nodiscard]] Vec2 cell_origin(const GridLayout& grid, Vec2 grid_min, std::size_t row, std::size_t column);

// The dividers' hit strips, 12 thick on the middle of the gap after the
// first column (row), across the whole grid; none without a second one.
[[nodiscard]] std::optional<Rect> column_divider(const GridLayout& grid, Vec2 grid_min);
[[nodiscard]] std::optional<Rect> row_divider(const GridLayout& grid, Vec2 grid_min);

// A divider dragged by `delta` points over an `extent` (the available width
// or height): the split it leaves, clamped.
[[nodiscard]] float dragged_split(float split, float delta, float extent);

// The pan of a glide at `now`, and whether it has arrived.
struct GlideStep {
    kavelon_edit::Pan pan;
    bool done = false;
};
[[nodiscard]] GlideStep glide_step(const kavelon_edit::Glide& glide, double now);

// The zoom keys of one frame, applied in the order in, out, fit, actual
// size, digit; only fit moves the pan.
struct ViewKeys {
    bool zoom_in = false;
    bool zoom_out = false;
    bool fit = false;
    bool actual_size = false;
    std::optional<std::uint32_t> percent;
    [[nodiscard]] bool any() const { return zoom_in || zoom_out || fit || actual_size || percent.has_value(); }
};
struct View {
    float zoom = 1.0f;
    kavelon_edit::Pan pan;
    friend bool operator==(const View&, const View&) = default;
};
[[nodiscard]] View apply_view_keys(View view, float fit_scale, const ViewKeys& keys);

// The angle after a wheel straighten step: clamped to ±45, tiny or
// non-finite angles become 0.
[[nodiscard]] float straightened(float angle, float delta);

// What the wheel does over a cell in this frame.
struct CellWheel {
    float straighten_delta = 0.0f;
    float zoom_factor = 1.0f;
};
// `crop_mode`: the cell's frame is being cropped. `page_height`: the
// window's content height, for wheel pages.
[[nodiscard]] CellWheel cell_wheel(const kavelon_ui::FrameInput& input, bool crop_mode, float page_height);

}  // namespace kavelon_app::compare
