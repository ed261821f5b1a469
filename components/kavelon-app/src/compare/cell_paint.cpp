// What a cell paints besides its picture: caption, marks, capture data and
// the grid dividers' line.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kavelon_app/compare/cell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "kavelon_ui/colour.hpp"
#include "style.hpp"

namespace kavelon_app::compare::cell {

namespace {

// Supplies a cell's text and marks in two ways. The caption is made of ImGui items that take up
// room and move the cursor, while the mark and the capture data go straight to the draw list at
// fixed offsets in the given rectangle and leave the layout alone. picture_size sets
// CAPTION_HEIGHT aside for the caption, so its height and that constant belong together.
// caption_status only makes the text that draw_caption later shows.
constexpr ImU32 TO_DELETE = IM_COL32(205, 70, 70, 255);
constexpr ImU32 KEEPER = IM_COL32(45, 155, 95, 255);

// Removes one whole UTF-8 character, so a cut never leaves half of one. For "é", bytes C3 A9, the
// loop drops A9 as a continuation byte and stops at C3, which the last line removes. An empty
// string stays empty.
void pop_code_point(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

// The longest start of `text` that fits `width` with an ellipsis after it.
std::string fitted(const std::string& text, float width) {
    // The whole text is tried first, so a name that fits gets no ellipsis.
    if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        pop_code_point(cut);
        std::string candidate = cut + "…";
        if (ImGui::CalcTextSize(candidate.c_str()).x <= width) return candidate;
    }
    // Reached when even the lone ellipsis is too wide; it is returned all the same, so a long name
    // never vanishes entirely.
    return "…";
}

void reference_marker() {
    const std::string label(i18n::tr(i18n::keys::reference));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(at, ImVec2(at.x + size.x + 6.0f, at.y + size.y), style::selection(), 2.0f);
    painter.AddText(ImVec2(at.x + 3.0f, at.y), IM_COL32_WHITE, label.c_str());
    // Painting on the draw list takes up no room, so an empty item of the same size reserves it,
    // and SameLine lets the name follow on the right. The 6 is 3 of padding on each side.
    ImGui::Dummy(ImVec2(size.x + 6.0f, size.y));
    ImGui::SameLine();
}

}  // namespace

// The row also pays for the caption, the column does not. The minimums win in a tight grid, so the
// result can be larger than the space given.
Vec2 picture_size(float column_width, float row_height) {
    return {std::max(column_width - PICTURE_REDUCTION, MIN_PICTURE_WIDTH),
            std::max(row_height - PICTURE_REDUCTION - CAPTION_HEIGHT, MIN_PICTURE_HEIGHT)};
}

std::string caption_status(const kavelon_edit::Entry& entry, const CellContext& cell) {
    kavelon_domain::EditRecipe shown = entry.recipe;
    // In crop mode the recipe is compared with its crop set to the default. Otherwise a stored
    // crop would differ from a picture rendered without one, and the caption would keep saying it
    // is updating.
    if (cell.is_active && entry.texture && cell.crop_tool) shown.crop = kavelon_domain::NormalizedCrop{};
    if (entry.is_difference) return std::string(i18n::tr(i18n::keys::difference_645));
    // No rendered recipe yet, or one other than the wanted one, means that the picture on screen
    // is out of date.
    if (!entry.rendered_recipe || !(*entry.rendered_recipe == shown)) return std::string(i18n::tr(i18n::keys::updating_dots));
    // Zoom is shown as a whole percentage: 1.5 reads as 150.
    return i18n::tr_format(i18n::keys::rot_qtr_zoom,
                           {{"rot", i18n::Arg::integer(shown.rotation_quarters)},
                            {"zoom", i18n::Arg::decimal(static_cast<double>(entry.zoom) * 100.0, 0)}});
}

void draw_caption(const kavelon_edit::Entry& entry, const std::string& status, bool is_reference, float width) {
    // A group, so each new line starts under the cell rather than at the window's left edge.
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    float room = width;
    if (is_reference) {
        // Must match what reference_marker takes up, its 6 of padding and the item spacing
        // included, or the name would run past the cell.
        room -= ImGui::CalcTextSize(i18n::tr(i18n::keys::reference).data()).x + 6.0f + ImGui::GetStyle().ItemSpacing.x;
        reference_marker();
    }
    ImGui::TextUnformatted(fitted(entry.name, std::max(room, 0.0f)).c_str());
    ImGui::PushStyleColor(ImGuiCol_Text, style::weak_text());
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopStyleColor();
    ImGui::EndGroup();
}

// With no pointer in the input the answer is false.
bool pointer_in_rect(const kavelon_ui::UiContext& ctx, const Rect& rect) {
    const auto& pointer = ctx.input().pointer;
    return pointer && rect.contains({pointer->x, pointer->y});
}

void draw_mark(ImDrawList& painter, const Rect& rect, std::uint8_t mark) {
    if (mark != 1 && mark != 2) return;
    const ImU32 colour = mark == 1 ? TO_DELETE : KEEPER;
    const std::string label(i18n::tr(mark == 1 ? i18n::keys::to_delete : i18n::keys::keeper));
    // A stroke is centred on its path, so the inset of 1.5, half of the 3 pixel width, keeps the
    // border inside the rectangle.
    painter.AddRect(ImVec2(rect.min.x + 1.5f, rect.min.y + 1.5f), ImVec2(rect.max.x - 1.5f, rect.max.y - 1.5f), colour,
                    0.0f, ImDrawFlags_None, 3.0f);
    const ImVec2 box(rect.min.x + 6.0f, rect.min.y + 6.0f);
    painter.AddRectFilled(box, ImVec2(box.x + 104.0f, box.y + 22.0f), colour, 3.0f);
    ImFont* font = ImGui::GetFont();
    const ImVec2 size = font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, label.c_str());
    // Centres the label in the box of 104 by 22: a text 60 wide starts 22 from its left edge.
    painter.AddText(font, 13.0f, ImVec2(box.x + (104.0f - size.x) * 0.5f, box.y + (22.0f - size.y) * 0.5f),
                    IM_COL32_WHITE, label.c_str());
}

void draw_exif_overlay(ImDrawList& painter, const Rect& rect, const kavelon_image::ExifSummary& summary,
                       ImFont* monospace) {
    const std::vector<std::string> lines = kavelon_settings::labels::exif_lines(summary);
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    ImFont* font = monospace ? monospace : ImGui::GetFont();
    // Leaves 20 for margins, but never wraps below 40: a cell 300 wide wraps at 280, one 50 wide
    // at 40 instead of 30. Measuring and drawing must use the same wrap.
    const float wrap = std::max(rect.width() - 20.0f, 40.0f);
    const ImVec2 size = font->CalcTextSizeA(12.0f, FLT_MAX, wrap, text.c_str());
    const ImVec2 corner(rect.min.x + 6.0f, rect.min.y + 6.0f);
    // The extra 16 and 12 are twice the text's offsets of 8 and 6, which makes the padding even.
    painter.AddRectFilled(corner, ImVec2(corner.x + size.x + 16.0f, corner.y + size.y + 12.0f),
                          kavelon_ui::premultiplied(0, 0, 0, 160), 4.0f);
    painter.AddText(font, 12.0f, ImVec2(corner.x + 8.0f, corner.y + 6.0f), IM_COL32_WHITE, text.c_str(), nullptr, wrap);
}

}  // namespace kavelon_app::compare::cell

namespace kavelon_app::compare::layout {

Stroke divider_stroke(bool active) {
    if (active) return {2.0f, style::selection()};
    const ImU32 weak = style::weak_text();
    // Reads one byte of the packed colour; the shifts come from ImGui, so its byte order is not
    // assumed here.
    const auto channel = [&](int shift) { return static_cast<float>((weak >> shift) & 0xFF); };
    const float alpha = channel(IM_COL32_A_SHIFT);
    // Premultiplied, then every channel scaled: the colour at 40 % strength.
    const auto scaled = [&](float premultiplied) {
        return static_cast<std::uint8_t>(std::lround(premultiplied * 0.4f));
    };
    // For a channel of 200 at alpha 128, premultiplying gives about 100.4 and the scaling 40;
    // alpha itself becomes 51.
    return {1.0f, kavelon_ui::premultiplied(scaled(channel(IM_COL32_R_SHIFT) * alpha / 255.0f),
                                            scaled(channel(IM_COL32_G_SHIFT) * alpha / 255.0f),
                                            scaled(channel(IM_COL32_B_SHIFT) * alpha / 255.0f), scaled(alpha))};
}

}  // namespace kavelon_app::compare::layout
