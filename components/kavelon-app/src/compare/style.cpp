/*
 * Looks up its colours in the current ImGui style on each call and keeps none, so a changed
 * palette shows at the next draw; an ImGui context must exist.
 */
#include "style.hpp"

#include "kavelon_ui/palette.hpp"

namespace kavelon_app::compare::style {

ImU32 selection() {
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_TextSelectedBg);
    // Forces full opacity, whatever alpha the style gives.
    c.w = 1.0f;
    return ImGui::GetColorU32(c);
}

ImU32 weak_text() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

ImU32 error_text() { return ImGui::ColorConvertFloat4ToU32(kavelon_ui::error_text()); }

ImU32 border() { return ImGui::GetColorU32(ImGuiCol_Border); }

ImVec4 temporary_text() {
    if (kavelon_ui::palette_of(ImGui::GetStyle()) == kavelon_ui::Palette::Dark) return ImVec4(173.0f / 255.0f, 216.0f / 255.0f, 230.0f / 255.0f, 1.0f);
    return ImVec4(24.0f / 255.0f, 88.0f / 255.0f, 110.0f / 255.0f, 1.0f);
}

}  // namespace kavelon_app::compare::style
