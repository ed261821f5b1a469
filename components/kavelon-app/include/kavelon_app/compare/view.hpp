#pragma once
// One frame of the compare and edit view, drawn into the current window:
// keys, the toolbar (or the full-screen button), the edit panel, the grid
// of cells and its dividers, then the cells' reports applied and the
// outcome built for the application. UI thread only.

#include "kavelon_app/viewer/geometry.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_tags/tag_catalog.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare {

// `read_keys`: false when a key of this frame was already used (it closed
// a window). `bars_bottom`, when given, is raised to the lowest screen
// edge of the view's toolbar or full-screen button.
[[nodiscard]] kavelon_edit::CompareOutcome ui(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx,
                                              const kavelon_tags::TagCatalog& catalog, bool read_keys = true,
                                              float* bars_bottom = nullptr);

// The pieces of a frame, in the order `ui` calls them.
void draw_toolbar(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx, kavelon_edit::CompareOutcome& outcome);
// Gives the lowest screen edge of the button.
float draw_fullscreen_button(kavelon_edit::Comparison& view);
// The edit panel by the view's side, when shown; gives the room it leaves
// for the grid, in screen points.
[[nodiscard]] viewer::Rect place_edit_panel(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx);

}  // namespace kavelon_app::compare
