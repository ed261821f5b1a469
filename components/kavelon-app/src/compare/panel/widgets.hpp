#pragma once
// Small widgets of the edit panel. Every one takes the group that places it
// (or none outside a group); numbers are shown in the interface language.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "kavelon_app/compare/controls.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::panel {

using cell::Group;

[[nodiscard]] std::string text(i18n::Key key);

// The hover text of the item just drawn, also while it is disabled.
void hover_text(std::string_view text);

void label(Group* group, std::string_view text);
// Dimmed, wrapped at the panel's edge.
void weak_label(std::string_view text);
// "⚠ …" lines, in the warning colour.
void warning_label(std::string_view text);

[[nodiscard]] bool button(Group* group, std::string_view label, bool enabled = true);
// One button of a choice, shown selected when it is the current one; true
// when clicked. The label may carry an id after "##".
[[nodiscard]] bool choice(Group* group, std::string_view label, bool selected);
// A button that shows a state; true when clicked.
[[nodiscard]] bool toggle_button(Group* group, std::string_view label, bool on);

// How a number slider looks: its range, the decimals of its value text, a
// suffix after the value.
struct SliderLook {
    float min = 0.0f;
    float max = 1.0f;
    std::uint16_t decimals = 2;
    std::string_view suffix;
};

// A slider over `value` followed by the wheel while it is hovered or
// dragged, over the same range. True when either changed the value; the
// caller stores it as its field wants.
[[nodiscard]] bool slider(kavelon_ui::UiContext& ui, Group* group, std::string_view label, float& value,
                          const SliderLook& look);

// A text field's format that shows `value` as the language writes it; the
// plain number while the user types into the field.
[[nodiscard]] std::string value_format(ImGuiID id, double value, std::uint16_t decimals, std::string_view prefix,
                                       std::string_view suffix);

}  // namespace kavelon_app::compare::panel
