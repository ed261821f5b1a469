/*
 * Builds two-column settings rows on ImGui tables: begin_grid opens the table, caption fills the
 * left cell and moves to the right one, and the caller draws its control there. The controls write
 * straight into the value they are given and return whether it changed in this frame.
 */
#include "windows/settings_widgets.hpp"

#include "kavelon_ui/wheel.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app::settings_widgets {

bool begin_grid(const char* id) {
    // On false no table is open, so the caller must skip its rows and EndTable.
    if (!ImGui::BeginTable(id, 2)) return false;
    ImGui::TableSetupColumn("caption", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void caption(i18n::Key key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    widgets::strong(widgets::text(key));
    ImGui::TableNextColumn();
}

// For a word "Small" and 256 this gives "Small (256 px)".
std::string with_pixels(i18n::Key key, int pixels) {
    return widgets::text(key) + " (" + std::to_string(pixels) + " px)";
}

bool wrapped_checkbox(const std::string& label, bool& value) {
    // The box has the fixed ID "##box", so the label is what keeps several checkboxes in one
    // window apart.
    ImGui::PushID(label.c_str());
    bool changed = ImGui::Checkbox("##box", &value);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    widgets::wrapped(label);
    // Refers to the item drawn last, here the label, so nothing may be drawn in between.
    if (ImGui::IsItemClicked()) {
        value = !value;
        changed = true;
    }
    ImGui::PopID();
    return changed;
}

bool number_field(kavelon_ui::UiContext& ctx, const char* id, std::uint32_t& value, std::uint32_t min,
                  std::uint32_t max, float speed) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool changed = ImGui::DragScalar(id, ImGuiDataType_U32, &value, speed, &min, &max, "%u", ImGuiSliderFlags_AlwaysClamp);
    // Works on the last item too, so it must directly follow the drag field. A wheel step counts
    // as a change just like a drag.
    changed |= kavelon_ui::wheel::wheel_step(ctx, kavelon_ui::wheel::WheelItem::last(), value, min, max);
    return changed;
}

}  // namespace kavelon_app::settings_widgets
