/*
 * Wraps a row by measuring ahead: ImGui starts a new line after each item, so SameLine is called
 * only when the next width still fits.
 */
#include "sort_bar/row_flow.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

namespace kavelon_app::sort_row {

void RowFlow::next(float width) {
    // The first item has no neighbour in this row to be measured against.
    if (std::exchange(first_, false)) return;
    same_line_if_fits(width);
}

void RowFlow::same_line_if_fits(float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a right edge at 300, spacing 8 and width 100, the item needs 408 and wraps at a limit
    // of 400.
    const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
    const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= limit) ImGui::SameLine();
}

void RowFlow::separator() {
    next(1.0f);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
}

// The true leaves out the part from "##" on, which is not drawn.
float RowFlow::text_width(const char* text) { return ImGui::CalcTextSize(text, nullptr, true).x; }

float RowFlow::button_width(const char* text) {
    return text_width(text) + 2.0f * ImGui::GetStyle().FramePadding.x;
}

float RowFlow::checkbox_width(const char* text) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(text);
}

}  // namespace kavelon_app::sort_row
