#pragma once
// The edit panel of the compare view: the frame selector, then for the
// active frame the edit and preset rows and the editing sections, which all
// change one working copy of its recipe, committed at most once per pass;
// then the crop requests, and the Difference and Publishing sections.

#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::panel {

// Draws into the current window region and applies what the user did in
// this pass. The view closes the edit gesture afterwards.
void edit_controls(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ui);

}  // namespace kavelon_app::compare::panel
