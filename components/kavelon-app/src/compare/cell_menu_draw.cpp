// The context menu drawn from its entries. Checkboxes work on copies: only
// the returned action changes the view.

#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_app/tags/tag_menu_entry.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app::compare {

namespace {

// Draws the open popup from the entries that menu_items and submenu_items build, and hands back at
// most one action per frame. cell_context_menu goes through the entries, draw_entry picks the
// widget for each kind, and a click copies the entry's action into `out`, which ends the loop.
void hover(const std::string& text) { widgets::hover(text); }

void draw_submenu(const MenuItem& entry, const CellContext& cell, std::optional<CellMenu>& out) {
    if (!ImGui::BeginMenu(entry.label.c_str())) return;
    for (const SubmenuItem& item : submenu_items(entry.submenu, cell)) {
        // An item without an action is a greyed note, such as the line shown when there are no
        // tags.
        if (!item.yields) {
            ImGui::TextDisabled("%s", item.label.c_str());
            continue;
        }
        // Only tags carry a colour, so a colour also means that the action holds a tag to identify
        // the row by.
        const bool clicked = item.colour ? tag_menu_entry(kavelon_tags::tag_menu_job(item.label, item.selected, *item.colour),
                                                          item.yields->tag.text())
                                         : ImGui::Selectable(item.label.c_str(), item.selected);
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
    // A checkbox does not close a popup by itself, so closing is explicit and works alike for each
    // kind of entry. It must happen before EndPopup.
    if (out) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace kavelon_app::compare
