// The context menu drawn from its entries. Checkboxes work on copies: only
// the returned action changes the view.

#include <algorithm>

#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_ui/colour.hpp"

namespace kavelon_app::compare {

namespace {

void hover(const std::string& text) {
    if (!text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

// A tag's row: a check mark when assigned and the name on the tag's colour,
// in black or white, whichever reads better on it.
bool tag_row(const SubmenuItem& item) {
    const kavelon_domain::TagColor c = item.colour.value_or(kavelon_domain::TagColor{});
    const std::string label = std::string(item.selected ? "✓ " : "   ") + item.label;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);
    const bool light = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b > 150.0f;
    ImGui::PushStyleColor(ImGuiCol_Text, light ? IM_COL32_BLACK : IM_COL32_WHITE);
    const bool clicked = ImGui::Selectable(label.c_str(), false);
    ImGui::PopStyleColor();
    painter.ChannelsSetCurrent(0);
    painter.AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kavelon_ui::premultiplied(c.r, c.g, c.b, 255),
                          3.0f);
    painter.ChannelsMerge();
    return clicked;
}

void draw_submenu(const MenuItem& entry, const CellContext& cell, std::optional<CellMenu>& out) {
    if (!ImGui::BeginMenu(entry.label.c_str())) return;
    for (const SubmenuItem& item : submenu_items(entry.submenu, cell)) {
        if (!item.yields) {
            ImGui::TextDisabled("%s", item.label.c_str());
            continue;
        }
        const bool clicked = item.colour ? tag_row(item) : ImGui::Selectable(item.label.c_str(), item.selected);
        hover(item.hover);
        if (clicked) out = item.yields;
    }
    ImGui::EndMenu();
}

void draw_entry(const MenuItem& entry, const CellContext& cell, std::optional<CellMenu>& out) {
    switch (entry.kind) {
        case MenuItem::Kind::Separator: ImGui::Separator(); return;
        case MenuItem::Kind::Submenu: draw_submenu(entry, cell, out); return;
        case MenuItem::Kind::Button: {
            const bool clicked = ImGui::MenuItem(entry.label.c_str(), nullptr, false, entry.enabled);
            hover(entry.hover);
            if (clicked) out = entry.yields;
            return;
        }
        case MenuItem::Kind::Checkbox: {
            bool copy = entry.ticked;
            if (ImGui::Checkbox(entry.label.c_str(), &copy)) out = entry.yields;
            hover(entry.hover);
            return;
        }
    }
}

}  // namespace

void cell_context_menu(const char* popup, const CellContext& cell, std::optional<CellMenu>& out) {
    if (!ImGui::BeginPopup(popup)) return;
    for (const MenuItem& entry : menu_items(cell)) {
        draw_entry(entry, cell, out);
        if (out) break;
    }
    if (out) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace kavelon_app::compare
