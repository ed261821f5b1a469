// The cell menu's actions on the frame whose menu chose them.

#include "kavelon_app/compare/view_rules.hpp"

namespace kavelon_app::compare {

namespace {

using Case = CellMenu::Case;

// The actions that change the view rather than the frame.
bool apply_view_action(Comparison& view, const CellMenu& action) {
    // Each case handled here ends in true, which tells apply_menu_action that nothing is left to
    // do. The frame index is not passed in, so an action that needs one cannot be handled in this
    // switch.
    switch (action.action) {
        case Case::Undo: view.undo(); return true;
        case Case::Redo: view.redo(); return true;
        case Case::ToggleBeforeAfter: switch_before_after(view); return true;
        case Case::ToggleEditPanel: show_edit_panel(view, !view.panel_shown); return true;
        case Case::ToggleFullscreen: switch_fullscreen(view); return true;
        case Case::SetEditPanelSide: view.edit_side = action.side; return true;
        case Case::ToggleSyncView: view.sync_view = !view.sync_view; return true;
        case Case::ToggleSyncEdits: view.set_sync_edits(!view.sync_edits); return true;
        case Case::ToggleSyncCrop: view.sync_crop = !view.sync_crop; return true;
        case Case::ToggleGrid: view.overlay.visible = !view.overlay.visible; return true;
        case Case::ToggleSafeAreas: view.overlay.safe_areas = !view.overlay.safe_areas; return true;
        // Choosing a kind also shows the grid, so picking one while the grid is hidden has a
        // visible result.
        case Case::SetGridKind:
            view.overlay.kind = action.grid_kind;
            view.overlay.visible = true;
            return true;
        case Case::ToggleDifference: switch_difference(view); return true;
        case Case::SetDifference: set_difference(view, action.difference); return true;
        case Case::ToggleExif: view.show_exif = !view.show_exif; return true;
        case Case::ToggleHistogram: view.show_histogram = !view.show_histogram; return true;
        // False hands the action on to the per-frame switch in apply_menu_action.
        default: return false;
    }
}

}  // namespace

void apply_menu_action(Comparison& view, std::size_t frame, const CellMenu& action, CompareOutcome& outcome) {
    // The range check comes first, so a frame index past the end drops view-wide actions such as
    // Undo as well. Below this line the index is valid and can be used on view.entries directly.
    if (frame >= view.entries.size() || apply_view_action(view, action)) return;
    switch (action.action) {
        case Case::MakeActive: view.move_active(frame); return;
        case Case::OpenInViewer:
            // Only the entry's id is recorded, for the caller to act on. In a single-editor view
            // the outcome stays as it was.
            if (!view.single_editor) outcome.open_in_viewer = view.entries[frame].id;
            return;
        case Case::RotateLeft: rotate(view, frame, true); return;
        case Case::RotateRight: rotate(view, frame, false); return;
        case Case::ResetEdits: view.set_recipe(frame, kavelon_domain::EditRecipe{}); return;
        case Case::ToggleCrop:
            // switch_crop_tool is given no frame, so the chosen one has to be made active before
            // the tool is switched.
            view.move_active(frame);
            switch_crop_tool(view);
            return;
        case Case::FullFrame:
            view.move_active(frame);
            view.reset_crop(frame);
            return;
        case Case::SetReference: set_reference(view, frame); return;
        case Case::ClearReference:
            // Without a reference there is nothing to clear, and set_reference is not called at
            // all.
            if (view.reference) set_reference(view, std::nullopt);
            return;
        // Tag changes are queued as pairs of frame and tag rather than applied to the view here.
        case Case::ToggleTag: outcome.tag_toggles.emplace_back(frame, action.tag); return;
        case Case::ToggleReject: toggle_reject_mark(view, frame); return;
        case Case::ToggleKeeper:
            view.move_active(frame);
            toggle_keeper_mark(view, frame);
            return;
        case Case::RemoveFromComparison: view.remove_frame(frame, outcome); return;
        default: return;
    }
}

}  // namespace kavelon_app::compare
