/*
 * Draws a small filled label with the translated text inside the picture's top left corner, moved
 * down by the caller's offset, and draws nothing if the text is empty.
 */
#include "kavelon_app/compare/edited_badge.hpp"

#include <cfloat>
#include <string>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::cell {

namespace {
constexpr float BADGE_FONT_SIZE = 12.0f;
constexpr float INSET = 6.0f;
}  // namespace

void draw_edited_badge(ImDrawList& painter, const viewer::Rect& picture, float offset) {
    const std::string text(i18n::tr(i18n::keys::edited));
    if (text.empty()) return;
    ImFont* font = ImGui::GetFont();
    const ImVec2 size = font->CalcTextSizeA(BADGE_FONT_SIZE, FLT_MAX, 0.0f, text.c_str());
    const ImVec2 corner(picture.min.x + INSET, picture.min.y + INSET + offset);
    // The box adds 6 points on each side and 2 above and below, so text of 40 by 12 gets 52 by 16.
    painter.AddRectFilled(corner, ImVec2(corner.x + size.x + 12.0f, corner.y + size.y + 4.0f), IM_COL32(124, 58, 237, 255),
                          3.0f);
    painter.AddText(font, BADGE_FONT_SIZE, ImVec2(corner.x + 6.0f, corner.y + 2.0f), IM_COL32_WHITE, text.c_str());
}

}  // namespace kavelon_app::compare::cell
