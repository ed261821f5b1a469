/*
 * Draws a line of dimmed text indented to its depth, grouped so that spacer and text count as one
 * item.
 */
#include "kavelon_app/chrome/tree_status_row.hpp"

#include <imgui.h>

namespace kavelon_app {

void tree_status_row(std::uint32_t depth, std::string_view text) {
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(tree_indent(depth), 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The end is passed because a string_view need not be zero-terminated.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::EndGroup();
}

}  // namespace kavelon_app
