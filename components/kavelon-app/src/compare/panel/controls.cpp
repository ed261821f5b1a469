/*
 * Lays out groups of panel controls, which stack in a vertical panel and otherwise share a line
 * while they fit, and provides the slider that edits one recipe field.
 */
#include "kavelon_app/compare/controls.hpp"

#include <utility>

#include "compare/panel/widgets.hpp"

namespace kavelon_app::compare::cell {

void Group::place(float width) {
    // The exchange stands first so that the first item clears the flag in either layout; it has no
    // neighbour to join.
    if (std::exchange(first_, false) || vertical_) return;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Measures from the right edge of the item drawn last, so this must run just before the next
    // one. Without SameLine, ImGui starts a new line.
    if (ImGui::GetItemRectMax().x + spacing + width <= right) ImGui::SameLine();
}

void control_group(bool vertical, kavelon_ui::UiContext&, const std::function<void(Group&)>& contents) {
    Group group(vertical);
    ImGui::BeginGroup();
    contents(group);
    ImGui::EndGroup();
}

void adjustment_slider(kavelon_ui::UiContext& ui, kavelon_domain::EditRecipe& recipe, bool& changed,
                       const SliderField& field, Group* group) {
    float value = recipe.*field.field;
    if (!panel::slider(ui, group, i18n::tr(field.label), value, {-1.0f, 1.0f, 2, {}})) return;
    (recipe.*field.set)(value);
    changed = true;
}

}  // namespace kavelon_app::compare::cell
