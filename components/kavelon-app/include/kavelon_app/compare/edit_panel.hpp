#pragma once
// The edit panel's contents, drawn into the region the compare view gives
// it (a scrolling side panel, or the top of the view). It edits a working
// copy of the active frame's recipe and hands it to the view once per pass.

#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare {

void draw_edit_panel(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx);

}  // namespace kavelon_app::compare
