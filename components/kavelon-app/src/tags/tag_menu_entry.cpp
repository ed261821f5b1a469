/*
 * Draws a menu row of two coloured sections, the mark and the name, and reports a click on it. A
 * Selectable without a visible label reserves the space and takes the input; the backgrounds and
 * texts are then painted at the same place.
 */
#include "kavelon_app/tags/tag_menu_entry.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace kavelon_app {

namespace {

ImU32 packed(const kavelon_tags::Rgba8& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

bool tag_menu_entry(const kavelon_tags::TagMenuJob& job, std::string_view id) {
    const auto& [mark, name] = job.sections;
    const ImVec2 mark_size = ImGui::CalcTextSize(mark.text.c_str());
    const ImVec2 name_size = ImGui::CalcTextSize(name.text.c_str());
    const ImVec2 size(mark_size.x + name_size.x, std::max(mark_size.y, name_size.y));
    // Must be read before the Selectable, which moves the cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Every entry uses the same label, so this id keeps them apart. A string_view may lack a
    // terminator, hence the pair of pointers.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool clicked = ImGui::Selectable("##tag_entry", false, 0, size);
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + mark_size.x, at.y + size.y), packed(mark.background));
    list->AddRectFilled(ImVec2(at.x + mark_size.x, at.y), ImVec2(at.x + size.x, at.y + size.y),
                        packed(name.background));
    list->AddText(at, packed(mark.color), mark.text.c_str());
    list->AddText(ImVec2(at.x + mark_size.x, at.y), packed(name.color), name.text.c_str());
    return clicked;
}

}  // namespace kavelon_app
