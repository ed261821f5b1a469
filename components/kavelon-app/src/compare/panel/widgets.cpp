/*
 * Wraps the toolkit's items so that each one first reserves its width in the group, if there is
 * one, and is then drawn. The width has to be known before drawing, so it is computed from the
 * label and the current style. Numeric fields also get a format string built on every pass, which
 * shows the value in the interface language.
 */
#include "compare/panel/widgets.hpp"

#include <imgui_internal.h>

#include "kavelon_ui/wheel.hpp"
#include "kavelon_ui/wrapped_label.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app::compare::panel {

namespace {


float text_width(std::string_view text) {
    // The last argument leaves out the part from "##" on, so "a.jpg##frame1" is measured as
    // "a.jpg", just as it is displayed.
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), true).x;
}

float button_width(std::string_view label) { return text_width(label) + 2.0f * ImGui::GetStyle().FramePadding.x; }

void place(Group* group, float width) {
    if (group) group->place(width);
}

// The toolkit's format strings take '%' as a directive.
std::string escaped(std::string_view text) {
    // Doubles each percent sign, so a suffix such as "%" reaches the format as "%%" and prints as
    // one sign.
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

void hover_text(std::string_view text) { widgets::hover(text); }

void label(Group* group, std::string_view text) {
    place(group, text_width(text));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void weak_label(std::string_view text) { widgets::weak_wrapped(text); }

void warning_label(std::string_view text) { kavelon_ui::wrapped_label(text, kavelon_ui::warning_text()); }

bool button(Group* group, std::string_view label, bool enabled) {
    place(group, button_width(label));
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(std::string(label).c_str());
    ImGui::EndDisabled();
    return clicked && enabled;
}

bool choice(Group* group, std::string_view label, bool selected) {
    // The explicit size keeps the selectable as wide as its text; with zero width it would stretch
    // over the remaining line and leave no room for its neighbours.
    const ImVec2 size(text_width(label), ImGui::GetTextLineHeight());
    place(group, size.x);
    return ImGui::Selectable(std::string(label).c_str(), selected, 0, size);
}

bool toggle_button(Group* group, std::string_view label, bool on) {
    place(group, button_width(label));
    // The push and the pop below test the same unchanged `on`, which keeps the style stack
    // balanced even when the click changes the caller's state.
    if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    const bool clicked = ImGui::Button(std::string(label).c_str());
    if (on) ImGui::PopStyleColor();
    return clicked;
}

std::string value_format(ImGuiID id, double value, std::uint16_t decimals, std::string_view prefix,
                         std::string_view suffix) {
    // The text field needs a real number directive while it is open. Otherwise the finished number
    // is placed in the format as plain text, so 0.5 with two decimals can read "0,50" where the
    // language uses a comma.
    if (ImGui::TempInputIsActive(id)) return escaped(prefix) + "%." + std::to_string(decimals) + "f";
    return escaped(prefix) + escaped(i18n::format_decimal(value, decimals)) + escaped(suffix);
}

bool slider(kavelon_ui::UiContext& ui, Group* group, std::string_view label, float& value, const SliderLook& look) {
    const std::string id(label);
    place(group, ImGui::CalcItemWidth() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(label));
    // The id is computed from the same string the slider gets, under the same id stack; otherwise
    // typing into the slider would go unnoticed.
    const std::string format = value_format(ImGui::GetID(id.c_str()), value, look.decimals, {}, look.suffix);
    bool changed = ImGui::SliderFloat(id.c_str(), &value, look.min, look.max, format.c_str());
    const auto item = kavelon_ui::wheel::WheelItem::last();
    // Runs even if the slider has already changed, and starts from the value the slider left. The
    // item was read right after the slider because it describes the last one drawn.
    changed |= kavelon_ui::wheel::adjust(ui, item.id, item.hovered || item.dragged, value, look.min, look.max);
    return changed;
}

}  // namespace kavelon_app::compare::panel
