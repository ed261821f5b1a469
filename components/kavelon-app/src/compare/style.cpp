#include "style.hpp"

namespace kavelon_app::compare::style {

ImU32 selection() {
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_TextSelectedBg);
    c.w = 1.0f;
    return ImGui::GetColorU32(c);
}

ImU32 weak_text() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

ImU32 error_text() { return IM_COL32(235, 102, 102, 255); }

ImU32 border() { return ImGui::GetColorU32(ImGuiCol_Border); }

}  // namespace kavelon_app::compare::style
