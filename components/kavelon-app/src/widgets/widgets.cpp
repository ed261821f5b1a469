#include "widgets/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavelon_base/ascii.hpp"
#include "kavelon_ui/wrapped_label.hpp"
#include "widgets/fitted_text.hpp"

namespace kavelon_app::widgets {

void hover(std::string_view tip) {
    if (tip.empty() || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void weak(std::string_view label) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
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
    const FittedText fitted = fit_whole(text, room, [](std::string_view piece) {
        return ImGui::CalcTextSize(piece.data(), piece.data() + piece.size()).x;
    });
    const char* begin = fitted.shown.c_str();
    const char* end = begin + fitted.shown.size();
    const ImVec2 size = ImGui::CalcTextSize(begin, end);
    ImGui::Dummy(ImVec2(std::min(size.x, room), ImGui::GetTextLineHeight()));
    ImGui::GetWindowDrawList()->AddText(at, colour, begin, end);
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
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo(centre, size * 0.4f, start, start + 4.5f, 16);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), ImDrawFlags_None, 2.0f);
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
