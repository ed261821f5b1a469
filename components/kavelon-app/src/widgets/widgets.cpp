/*
 * Draws the small text, tooltip, separator and spinner items that the windows are built from, and
 * guards the opening of addresses from outside. The helpers work on ImGui's current window and
 * cursor, so they must be called while a window is being drawn, and hover directly after the item
 * it describes.
 */
#include "widgets/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavelon_base/ascii.hpp"
#include "kavelon_ui/tooltip.hpp"
#include "kavelon_ui/wrapped_label.hpp"
#include "widgets/fitted_text.hpp"

namespace kavelon_app::widgets {

void hover(std::string_view tip) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) kavelon_ui::tooltip(tip);
}

void weak(std::string_view label) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // Passing both ends lets the view lack a terminating zero, and percent signs are drawn as they
    // are.
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::PopStyleColor();
}

void strong(std::string_view label) { ImGui::TextUnformatted(label.data(), label.data() + label.size()); }

void wrapped(std::string_view label) { kavelon_ui::wrapped_label(label); }

void weak_wrapped(std::string_view label) {
    kavelon_ui::wrapped_label(label, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
}

void error_wrapped(std::string_view label) { kavelon_ui::wrapped_label(label, kavelon_ui::error_text()); }

void fitted_line(std::string_view text, float right, ImU32 colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float room = std::max(0.0f, right - at.x);
    const auto width = [](std::string_view piece) {
        return ImGui::CalcTextSize(piece.data(), piece.data() + piece.size()).x;
    };
    const auto draw = [&](std::string_view shown, float shown_width) {
        // AddText only paints. The Dummy reserves the space, moves the cursor on and is the item
        // that hover tests below.
        ImGui::Dummy(ImVec2(std::min(shown_width, room), ImGui::GetTextLineHeight()));
        ImGui::GetWindowDrawList()->AddText(at, colour, shown.data(), shown.data() + shown.size());
    };
    // Most lines fit: those are measured once and drawn as they are.
    if (const float whole = width(text); whole <= room) {
        draw(text, whole);
        return;
    }
    const FittedText fitted = fit_whole(text, room, width);
    draw(fitted.shown, width(fitted.shown));
    // The tooltip gets the whole text, not the shortened one.
    if (fitted.cut) hover(text);
}

void row_separator() {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

void spinner() {
    const float size = ImGui::GetTextLineHeight();
    ImGui::Dummy(ImVec2(size, size));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 centre(min.x + size * 0.5f, min.y + size * 0.5f);
    // The angle follows the clock at 6 radians a second, about one turn a second whatever the
    // frame rate. The arc spans 4.5 of the 6.28 radians, which leaves the gap that makes the
    // turning visible.
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo(centre, size * 0.4f, start, start + 4.5f, 16);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), ImDrawFlags_None, 2.0f);
    // The cursor stays on this line, so the caller's next label stands beside the arc.
    ImGui::SameLine();
}

bool is_outside_address(std::string_view url) {
    return kavelon_base::ascii_istarts_with(url, "https://") && url.size() > 8;
}

bool open_outside_address(kavelon_ui::UiContext& ctx, std::string_view url) {
    if (!is_outside_address(url)) return false;
    ctx.open_url(url, true);
    return true;
}

}  // namespace kavelon_app::widgets
