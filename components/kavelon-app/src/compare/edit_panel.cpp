/*
 * Forwards the edit panel's entry point to panel::edit_controls, adding no state of its own.
 */
#include "kavelon_app/compare/edit_panel.hpp"

#include "kavelon_app/compare/panel.hpp"

namespace kavelon_app::compare {

void draw_edit_panel(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx) { panel::edit_controls(view, ctx); }

}  // namespace kavelon_app::compare
