/*
 * Shows text in a tooltip that replaces one already submitted this frame, wrapped to a width that
 * scales with the font size.
 */
#include "kavelon_ui/tooltip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_ui/wrapped_label.hpp"

namespace kavelon_ui {

void tooltip(std::string_view text) {
    if (text.empty()) return;
    ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
    const float size = ImGui::GetFontSize();
    for (const LineRange& line : wrap_lines(text, *ImGui::GetFont(), size, size * TOOLTIP_WIDTH_IN_FONT_SIZES)) {
        // The ranges are byte offsets into text.
        ImGui::TextUnformatted(text.data() + line.begin, text.data() + line.end);
    }
    ImGui::EndTooltip();
}

}  // namespace kavelon_ui
