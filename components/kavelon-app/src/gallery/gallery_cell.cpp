/*
 * Draws one gallery photo as a tile or a list row and reports what the user did with it.
 * photo_cell and list_row both call begin, which paints the background and frame and opens an ID
 * and clip scope, then place their content, then call finish, which closes that scope and makes
 * the whole rectangle one clickable item. The results of the mark button, clicks, a dropped tag
 * and the context menu gather in one CellOutcome.
 */
#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_app/tags/tag_drag.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "kavelon_domain/remote.hpp"
#include "kavelon_i18n/keys.hpp"
#include "widgets/widgets.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

// The panel colour under each cell, so the logo behind the grid shows only
// in the gaps between cells.
constexpr bool CELLS_COVER_THE_WATERMARK = true;
constexpr float ROUNDING = 4.0f;
constexpr float STROKE = 2.0f;
constexpr float TILE_MARGIN = 6.0f;
constexpr float ROW_MARGIN = 4.0f;
constexpr float ROW_THUMBNAIL = 64.0f;
constexpr float MIN_THUMBNAIL_HEIGHT = 48.0f;

// Outline leaves the switch and shares the final return, so a value outside the enumeration also
// gets the plain outline.
ImU32 frame_colour(FrameRole role) {
    switch (role) {
        case FrameRole::Marked: return packed(colours::MARKED);
        case FrameRole::Selection: return theme::selection();
        case FrameRole::TagMarked: return packed(colours::TAG_MARKED);
        case FrameRole::Active: return packed(colours::ACTIVE);
        case FrameRole::Outline: break;
    }
    return theme::outline();
}

// Name, caption and button, each a line of the current font.
float fixed_lines_height() {
    // Must match the lines photo_cell really places, since the thumbnail's height is worked out
    // from it.
    const ImGuiStyle& style = ImGui::GetStyle();
    return 2.0f * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFontSize() + style.FramePadding.y * 2.0f +
           style.ItemSpacing.y;
}

CellMenuInput menu_input(const CellInput& in) {
    const auto& frame = *in.frame;
    CellMenuInput m;
    m.open_label = std::string(i18n::tr(keys::open_fullscreen));
    // A remote frame's media path is its URI, which no file stands behind.
    if (frame.media_path && !kavelon_domain::RemotePath::from_uri_path(frame.media_path->native())) {
        m.local_path = frame.media_path;
    }
    m.tags = in.all_tags;
    m.frame_tags = in.frame_tags;
    m.file_name = frame.name;
    m.selection_count = in.selection_count;
    m.is_picked = in.is_picked;
    m.is_marked = in.is_marked;
    return m;
}

}  // namespace

// Each call needs a matching finish, which pops the ID and clip rectangle pushed here. The cursor
// is left at the inner edge, margin away from the corner.
GalleryCell::Area GalleryCell::begin(const CellInput& in, ImVec2 size, float margin) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    // Under a salt, so that even an empty photo id is not the window's own
    // id; taken through the ID stack, which keeps a held cell active.
    ImGui::PushID("kavelon_cell");
    const Area area{min, max, ImGui::GetID(in.frame->id.text().c_str())};
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (CELLS_COVER_THE_WATERMARK) list->AddRectFilled(min, max, theme::panel(), ROUNDING);
    const CellStyle look = cell_style(in);
    if (look.fill == FillRole::Active) fill_premultiplied(ctx_, *list, min, max, colours::ACTIVE_FILL, ROUNDING);
    if (look.fill == FillRole::SeriesTint) {
        // The tint reads series_color unchecked, so cell_style may choose SeriesTint only when it
        // is set.
        fill_premultiplied(ctx_, *list, min, max, colours::series_tint(*in.series_color), ROUNDING);
    }
    // A line is drawn centred on its path; moving the path in by half of the 2 wide stroke keeps
    // the frame within the cell.
    const ImVec2 half(STROKE / 2.0f, STROKE / 2.0f);
    list->AddRect(ImVec2(min.x + half.x, min.y + half.y), ImVec2(max.x - half.x, max.y - half.y),
                  frame_colour(look.frame), ROUNDING, 0, STROKE);
    // Cells share button labels, and the cell's ID on the stack keeps those buttons apart.
    ImGui::PushID(area.id);
    ImGui::PushClipRect(min, max, true);
    ImGui::SetCursorScreenPos(ImVec2(min.x + margin, min.y + margin));
    return area;
}

void GalleryCell::thumbnail_area(const CellInput& in, ImVec2 min, ImVec2 max) {
    // Skips painting for an area scrolled out of view. The layout is unaffected, as nothing here
    // submits an item.
    if (!ImGui::IsRectVisible(min, max)) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (in.thumbnail) {
        paint_thumbnail(*list, min, max, *in.thumbnail, in.quarter_turns);
    } else if (in.failure) {
        paint_decode_failure(*list, min, max);
        // There is no item to ask about hovering, so the mouse is tested against the rectangle;
        // the window test keeps the tooltip away when a popup or another window is on top.
        if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max)) {
            kavelon_ui::tooltip(*in.failure);
        }
    }
}

bool GalleryCell::mark_button(const CellInput& in) {
    if (in.is_marked) ImGui::PushStyleColor(ImGuiCol_Text, packed(colours::MARKED));
    const bool clicked = ImGui::SmallButton(i18n::tr(in.is_marked ? keys::revert : keys::to_delete_243).data());
    if (in.is_marked) ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) kavelon_ui::tooltip(i18n::tr(keys::mark_for_moving_to_trash));
    return clicked;
}

// Adds to the outcome it is given, so a toggled mark is kept even on the early return. The steps
// after ItemAdd all act on the last submitted item, so no other item may come between them.
CellOutcome GalleryCell::finish(const CellInput& in, const Area& area, CellOutcome out) {
    ImGui::PopClipRect();
    ImGui::PopID();
    const ImRect rect(area.min, area.max);
    // The content moved the cursor, so it goes back to the corner and the layout then advances by
    // exactly the cell's size.
    ImGui::SetCursorScreenPos(area.min);
    ImGui::ItemSize(rect.GetSize());
    if (!ImGui::ItemAdd(rect, area.id)) return out;
    bool hovered = false;
    bool held = false;
    // The cell comes after its own mark button, which has claimed the mouse by then, so pressing
    // that button does not also click the cell.
    if (ImGui::ButtonBehavior(rect, area.id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft)) {
        const auto mods = ctx_.input().held;
        out.clicked = true;
        out.range = mods.shift;
        // Shift wins over Ctrl or Command, so range and additive are never both set by a click.
        out.additive = (mods.ctrl || mods.command) && !mods.shift;
    }
    if (hovered && (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Middle))) {
        out.open = true;
    }
    if (ImGui::BeginDragDropTarget()) {
        if (const auto drop = tag_drag::accept()) {
            ImGui::GetWindowDrawList()->AddRect(ImVec2(area.min.x + 1, area.min.y + 1), ImVec2(area.max.x - 1, area.max.y - 1),
                                                theme::selection(), ROUNDING, 0, STROKE);
            // The outline shows while a tag hovers over the cell; the tag is assigned only once it
            // is released.
            if (drop->released) out.assign_tag = drop->tag;
        }
        ImGui::EndDragDropTarget();
    }
    out.merge(menu_.show(menu_input(in)));
    return out;
}

CellOutcome GalleryCell::photo_cell(const CellInput& in, ImVec2 size, bool small) {
    const Area area = begin(in, size, TILE_MARGIN);
    const ImVec2 inner_min(area.min.x + TILE_MARGIN, area.min.y + TILE_MARGIN);
    const ImVec2 inner_max(area.max.x - TILE_MARGIN, area.max.y - TILE_MARGIN);
    // The thumbnail gives up height to the lines under it, so that the
    // button stays inside the cell; the chips that still do not fit stay out.
    const float fixed = fixed_lines_height();
    // Uses the same width that marks_line gets below, so the chips wrap here as they will when
    // painted.
    const float chips = marks_height(in, small, inner_max.x - inner_min.x);
    // With small tiles, fixed lines of 50, chips of 20 and spacing 4, the text needs 2 + 50 + 20 +
    // 4 = 76, more than the minimum of 58. An inner height of 200 then leaves 124 for the
    // thumbnail.
    const float text_space = std::max(small ? 58.0f : 96.0f, 2.0f + fixed + chips + ImGui::GetStyle().ItemSpacing.y);
    // A low cell keeps a 48 high thumbnail even if the lines under it no longer fit; the clip
    // rectangle cuts what runs over.
    const float thumb_h = std::max(MIN_THUMBNAIL_HEIGHT, inner_max.y - inner_min.y - text_space);
    thumbnail_area(in, inner_min, ImVec2(inner_max.x, inner_min.y + thumb_h));
    ImGui::SetCursorScreenPos(ImVec2(inner_min.x, inner_min.y + thumb_h + 2.0f));
    // A group, so that every line starts at the inner edge.
    ImGui::BeginGroup();
    widgets::fitted_line(in.frame->name, inner_max.x, theme::strong_text());
    widgets::fitted_line(caption(*in.frame), inner_max.x, ImGui::GetColorU32(ImGuiCol_Text));
    const float button_h = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2.0f;
    // The chips must end above the button and the spacing before it.
    marks_line(in, small, inner_max.x, inner_max.y - button_h - ImGui::GetStyle().ItemSpacing.y);
    CellOutcome out;
    out.toggle_mark = mark_button(in);
    ImGui::EndGroup();
    return finish(in, area, out);
}

CellOutcome GalleryCell::list_row(const CellInput& in, ImVec2 size) {
    const Area area = begin(in, size, ROW_MARGIN);
    const ImVec2 inner_min(area.min.x + ROW_MARGIN, area.min.y + ROW_MARGIN);
    const ImVec2 inner_max(area.max.x - ROW_MARGIN, area.max.y - ROW_MARGIN);
    thumbnail_area(in, inner_min, ImVec2(inner_min.x + ROW_THUMBNAIL, inner_min.y + ROW_THUMBNAIL));
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorScreenPos(ImVec2(inner_min.x + ROW_THUMBNAIL + spacing, inner_min.y));
    // The button keeps its place at the right of the column.
    const float button_w = ImGui::CalcTextSize(i18n::tr(in.is_marked ? keys::revert : keys::to_delete_243).data()).x +
                           ImGui::GetStyle().FramePadding.x * 2.0f + spacing;
    // In a narrow row the text column keeps a width of at least 1, and the button then moves right
    // and is clipped.
    const float column_right = std::max(ImGui::GetCursorScreenPos().x + 1.0f, inner_max.x - button_w);
    ImGui::BeginGroup();
    widgets::fitted_line(in.frame->name, column_right, theme::strong_text());
    widgets::fitted_line(caption(*in.frame), column_right, ImGui::GetColorU32(ImGuiCol_Text));
    marks_line(in, true, column_right, inner_max.y);
    ImGui::EndGroup();
    // The group counts as one item, so the button lands to the right of the whole text column,
    // level with its top.
    ImGui::SameLine();
    CellOutcome out;
    out.toggle_mark = mark_button(in);
    return finish(in, area, out);
}

}  // namespace kavelon_app
