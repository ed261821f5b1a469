#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_app/gallery/colours.hpp"

namespace kavelon_app {

namespace {

constexpr const char* TAGS_ID = "kavelon_cell_tags";
constexpr const char* DRAFT_SALT = "kavelon_cell_new_tag";
constexpr float NAME_FIELD_WIDTH = 150.0f;
constexpr const char* CHECK = "\xe2\x9c\x94 ";  // "✔ "

// The menu inside the toolkit's context popup.
class PopupSurface final : public MenuSurface {
public:
    bool button(const MenuEntry& entry) override {
        const bool clicked = ImGui::MenuItem(entry.label.c_str(), nullptr, false, entry.enabled);
        if (!entry.enabled && entry.disabled_hint && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", entry.disabled_hint->c_str());
        }
        return clicked;
    }
    void separator() override { ImGui::Separator(); }
    bool begin_tags(std::string_view label) override {
        const std::string text(label);
        ImGui::PushID(TAGS_ID);
        const bool open = ImGui::BeginMenu(text.c_str());
        if (!open) ImGui::PopID();
        return open;
    }
    void end_tags() override {
        ImGui::EndMenu();
        ImGui::PopID();
    }
    void no_tags(std::string_view label) override { ImGui::TextDisabled("%.*s", static_cast<int>(label.size()), label.data()); }
    bool tag_button(const TagEntry& entry) override;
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

// The check mark and the name on the tag's colour; the mark keeps its
// width when it is not shown.
bool PopupSurface::tag_button(const TagEntry& entry) {
    const ImVec2 check = ImGui::CalcTextSize(CHECK);
    const ImVec2 name = ImGui::CalcTextSize(entry.name.c_str());
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(check.x + name.x + pad.x * 2.0f, std::max(check.y, name.y));
    ImGui::PushID(entry.id.text().c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable("##tag", false, 0, size);
    ImGui::PopID();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.hover.c_str());
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), colours::opaque(entry.color).packed());
    Rgba ink = colours::text_on(entry.color);
    const ImVec2 text_at(at.x + pad.x, at.y);
    list->AddText(text_at, Rgba{ink.r, ink.g, ink.b, static_cast<std::uint8_t>(entry.ticked ? 255 : 0)}.packed(), CHECK);
    list->AddText(ImVec2(text_at.x + check.x, at.y), ink.packed(), entry.name.c_str());
    return clicked;
}

}  // namespace

CellMenu CellContextMenu::show(const CellMenuInput& input) {
    if (!ImGui::BeginPopupContextItem()) return {};
    const ImGuiID draft_id = ImHashStr(DRAFT_SALT, 0, ImGui::GetID(TAGS_ID));
    std::string& draft = drafts_[draft_id];
    PopupSurface surface;
    CellMenu chosen = fill_cell_menu(surface, input, draft);
    if (draft.empty()) drafts_.erase(draft_id);
    ImGui::EndPopup();
    return chosen;
}

}  // namespace kavelon_app
