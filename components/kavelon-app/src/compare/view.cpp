/*
 * Runs one frame of the compare view. It settles the panel and the held switches, then reads keys,
 * then draws the bars, the edit panel and the grid in the room left over. What the cells report is
 * applied only after the grid is drawn, and finish_frame closes the frame. Keys, toolbar and cells
 * share one outcome, which goes back to the caller.
 */
#include "kavelon_app/compare/view.hpp"

#include <imgui.h>

#include <algorithm>

#include "grid.hpp"
#include "kavelon_app/compare/view_rules.hpp"

namespace kavelon_app::compare {

namespace {

kavelon_edit::HeldInput held(const kavelon_ui::FrameInput& input) {
    return {input.held.ctrl, input.held.shift, input.held.alt, 1.0f, input.smooth_scroll.x, input.smooth_scroll.y};
}

bool pointer_held(const kavelon_ui::FrameInput& input) {
    // Both sources are asked: the frame's own button states and, if none is down, ImGui's.
    for (const bool down : input.buttons_down) {
        if (down) return true;
    }
    return ImGui::IsAnyMouseDown();
}

}  // namespace

CompareOutcome ui(Comparison& view, kavelon_ui::UiContext& ctx, const kavelon_tags::TagCatalog& catalog,
                  bool read_keys, float* bars_bottom) {
    CompareOutcome outcome;
    const ImVec2 window = ImGui::GetIO().DisplaySize;
    view.panel_shown = panel_shown_for(view.edit_panel, {window.x, window.y});
    view.refresh_temp_sync(held(ctx.input()));
    // Copied before keys and toolbar can touch the overlay, so finish_frame gets the state from
    // before this frame's input.
    const kavelon_domain::OverlaySettings overlay_before = view.overlay;
    if (read_keys && !ctx.input().text_field_active && !ImGui::GetIO().WantTextInput) {
        handle_keys(view, ctx.input().keys(), outcome);
    }

    float bottom = 0.0f;
    if (view.fullscreen) {
        bottom = draw_fullscreen_button(view);
    } else {
        draw_toolbar(view, ctx, outcome);
        ImGui::Separator();
        bottom = ImGui::GetItemRectMax().y;
    }
    // Only ever raises the caller's value, so a lower edge already noted by another bar stands.
    if (bars_bottom != nullptr) *bars_bottom = std::max(*bars_bottom, bottom);
    const Rect room = place_edit_panel(view, ctx);
    std::vector<std::pair<std::size_t, CellResult>> results = draw_grid(view, ctx, catalog, room);
    apply_cell_results(view, results, outcome, ctx.input_time(), *ctx.repainter());
    finish_frame(view, overlay_before, ctx.input_time(), pointer_held(ctx.input()), outcome);
    return outcome;
}

}  // namespace kavelon_app::compare
