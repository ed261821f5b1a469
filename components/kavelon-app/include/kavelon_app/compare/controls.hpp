#pragma once
// The edit panel's two control families: a group of controls laid out as
// the panel's side wants it, and a slider for one −1 … 1 field of a recipe.

#include <functional>

#include <imgui.h>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::cell {

// Where the next control of a group goes. Stacked in a column, or side by
// side in a row that wraps before a control that would not fit.
class Group {
public:
    explicit Group(bool vertical) : vertical_(vertical) {}
    // Before each control, with the width it takes.
    void place(float width);
    [[nodiscard]] bool vertical() const { return vertical_; }

private:
    bool vertical_;
    bool first_ = true;
};

// One group of controls: a column when `vertical` (the panel docked left or
// right), else a wrapping row. It adds nothing of its own.
void control_group(bool vertical, kavelon_ui::UiContext& ui, const std::function<void(Group&)>& contents);

// One recipe field of the range −1 … 1, written through its setter.
struct SliderField {
    i18n::Key label;
    float kavelon_domain::EditRecipe::*field;
    void (kavelon_domain::EditRecipe::*set)(float);
};

// A slider over the field with the wheel on it; a change is stored through
// the setter and sets `changed`. `group` places it, when in one.
void adjustment_slider(kavelon_ui::UiContext& ui, kavelon_domain::EditRecipe& recipe, bool& changed,
                       const SliderField& field, Group* group = nullptr);

}  // namespace kavelon_app::compare::cell
