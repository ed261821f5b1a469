/*
 * Draws a cell's right-click menu with Dear ImGui. CellContextMenu::show opens the popup for the
 * item submitted just before it, finds the tag name half typed for that cell and lets
 * fill_cell_menu fill the menu. PopupSurface turns the calls it gets into widgets and reports
 * clicks back, and the choice returns as a CellMenu.
 */
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_app/tags/tag_menu_entry.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app {

namespace {

constexpr const char* TAGS_ID = "kavelon_cell_tags";
constexpr const char* DRAFT_SALT = "kavelon_cell_new_tag";
constexpr float NAME_FIELD_WIDTH = 150.0f;

// The menu inside the toolkit's context popup.
class PopupSurface final : public MenuSurface {
public:
    bool button(const MenuEntry& entry) override {
        const bool clicked = ImGui::MenuItem(entry.label.c_str(), nullptr, false, entry.enabled);
        // A disabled item does not count as hovered by default; without the flag the hint would
        // never show.
        if (!entry.enabled && entry.disabled_hint && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            kavelon_ui::tooltip(*entry.disabled_hint);
        }
        return clicked;
    }
    void separator() override { ImGui::Separator(); }
    bool begin_tags(std::string_view label) override {
        const std::string text(label);
        ImGui::PushID(TAGS_ID);
        const bool open = ImGui::BeginMenu(text.c_str());
        // EndMenu may only follow an open BeginMenu, so end_tags belongs to a true result and a
        // closed submenu pops its ID here.
        if (!open) ImGui::PopID();
        return open;
    }
    void end_tags() override {
        ImGui::EndMenu();
        ImGui::PopID();
    }
    void no_tags(std::string_view label) override { ImGui::TextDisabled("%.*s", static_cast<int>(label.size()), label.data()); }
    bool tag_button(const TagEntry& entry) override {
        const bool clicked =
            tag_menu_entry(kavelon_tags::tag_menu_job(entry.name, entry.ticked, entry.color), entry.id.text());
        if (ImGui::IsItemHovered()) kavelon_ui::tooltip(entry.hover);
        return clicked;
    }
    bool name_field(std::string& draft, std::string_view hint) override {
        const std::string text(hint);
        ImGui::SetNextItemWidth(NAME_FIELD_WIDTH);
        return ImGui::InputTextWithHint("##name", text.c_str(), &draft, ImGuiInputTextFlags_EnterReturnsTrue);
    }
    bool create_button(std::string_view label, bool enabled) override {
        const std::string text(label);
        ImGui::BeginDisabled(!enabled);
        const bool clicked = ImGui::Button(text.c_str());
        ImGui::EndDisabled();
        return clicked;
    }
    void close() override { ImGui::CloseCurrentPopup(); }
};

}  // namespace

CellMenu CellContextMenu::show(const CellMenuInput& input) {
    if (!ImGui::BeginPopupContextItem()) return {};
    // Taken inside the popup, whose window ID derives from the cell's item, so each cell has its
    // own draft.
    const ImGuiID draft_id = ImHashStr(DRAFT_SALT, 0, ImGui::GetID(TAGS_ID));
    std::string& draft = drafts_[draft_id];
    PopupSurface surface;
    CellMenu chosen = fill_cell_menu(surface, input, draft);
    // A typed draft survives closing the menu; an empty one would only leave an entry behind. The
    // reference is dead after this.
    if (draft.empty()) drafts_.erase(draft_id);
    ImGui::EndPopup();
    return chosen;
}

}  // namespace kavelon_app
