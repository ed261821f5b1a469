#pragma once
// One frame cell of the compare view: the frame's picture fitted into the
// cell at the frame's zoom and pan, the overlays, the crop tool on the
// frame being cropped, marks, badges and the caption, and everything the
// pointer asks for, reported in a `CellResult`. A cell changes nothing.

#include <cstdint>
#include <string>

#include <imgui.h>

#include "kavelon_app/compare/cell_types.hpp"
#include "kavelon_app/compare/layout.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::cell {

// Reserved under (or over) the picture for the caption's two lines.
inline constexpr float CAPTION_HEIGHT = 34.0f;
inline constexpr float FRAME_MARGIN = 4.0f;
inline constexpr float PICTURE_REDUCTION = 18.0f;
inline constexpr float MIN_PICTURE_WIDTH = 64.0f;
inline constexpr float MIN_PICTURE_HEIGHT = 32.0f;

// The picture area for a column width and row height.
[[nodiscard]] Vec2 picture_size(float column_width, float row_height);

// "difference", "{rot} qtr · {zoom}%" when the texture shows the recipe on
// display (the frame being cropped counts uncropped), else "updating…".
[[nodiscard]] std::string caption_status(const kavelon_edit::Entry& entry, const CellContext& cell);

// Draws the cell at the cursor in `column_width` × `row_height`.
CellResult draw_cell(kavelon_ui::UiContext& ctx, const kavelon_edit::Entry& entry, const CellContext& cell,
                     float column_width, float row_height);

// The reference marker and the name, then the status, `width` wide.
void draw_caption(const kavelon_edit::Entry& entry, const std::string& status, bool is_reference, float width);

// True when the pointer is known and inside the rectangle, edges included.
[[nodiscard]] bool pointer_in_rect(const kavelon_ui::UiContext& ctx, const Rect& rect);

// Capture data in a box in the top-left corner; nothing without lines.
void draw_exif_overlay(ImDrawList& painter, const Rect& rect, const kavelon_image::ExifSummary& summary,
                       ImFont* monospace);

// "TO DELETE" (1) or "KEEPER" (2) with a border inside the rectangle; 0
// paints nothing.
void draw_mark(ImDrawList& painter, const Rect& rect, std::uint8_t mark);

}  // namespace kavelon_app::compare::cell

namespace kavelon_app::compare::layout {

struct Stroke {
    float width = 1.0f;
    ImU32 colour = 0;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The grid divider's line: 2 points in the selection colour while hovered
// or dragged, else 1 point in the weak text colour at 40 %.
[[nodiscard]] Stroke divider_stroke(bool active);

}  // namespace kavelon_app::compare::layout
