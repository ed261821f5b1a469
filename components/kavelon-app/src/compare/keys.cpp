// The compare view's key table, read once per frame.

#include <utility>

#include "kavelon_app/compare/view_rules.hpp"

namespace kavelon_app::compare {

namespace {

using kavelon_settings::Action;

// Ties the bindings to this frame's input so the rows can ask by action. It holds references and
// must not outlive either.
struct Pressed {
    const kavelon_settings::KeyBindings& bindings;
    const kavelon_settings::KeyInput& keys;
    bool operator()(Action action) const { return bindings.pressed(action, keys); }
};

// Row 1: leaves full screen, then the crop tool, else the view. True when
// the view closes.
bool exit_row(Comparison& view, CompareOutcome& outcome) {
    // Each press undoes one layer. In full screen with the crop tool on, the first press leaves
    // full screen, the second the crop tool, and the third closes the view.
    if (view.fullscreen) {
        view.fullscreen = false;
    } else if (view.crop_tool) {
        switch_crop_tool(view);
    } else {
        outcome.close = true;
    }
    return outcome.close;
}

// Leaving full screen always shows the panel.
void edit_panel_row(Comparison& view) {
    // The exchange clears full screen and yields its old value. From full screen the panel is
    // shown even if panel_shown was already true; otherwise the key flips it.
    show_edit_panel(view, std::exchange(view.fullscreen, false) || !view.panel_shown);
}

// The tests are independent, so several switches can change in one frame.
void switch_rows(Comparison& view, const Pressed& pressed) {
    if (pressed(Action::ComparePanels)) switch_fullscreen(view);
    if (pressed(Action::CompareSyncView)) view.sync_view = !view.sync_view;
    if (pressed(Action::CompareSyncEdits)) view.set_sync_edits(!view.sync_edits);
    if (pressed(Action::CompareSyncCrop)) view.sync_crop = !view.sync_crop;
    if (pressed(Action::CompareEditPanel)) edit_panel_row(view);
}

void edit_rows(Comparison& view, const Pressed& pressed) {
    // Copied once, so rotation and reset act on the same frame.
    const std::optional<std::size_t> active = view.active;
    const bool rotate_left = pressed(Action::CompareRotateLeft);
    // One rotation per frame at most, and left wins if both keys are pressed.
    if (active && (rotate_left || pressed(Action::CompareRotateRight))) rotate(view, *active, rotate_left);
    // A reset applies a default recipe through set_recipe.
    if (active && pressed(Action::CompareReset)) view.set_recipe(*active, kavelon_domain::EditRecipe{});
    if (pressed(Action::CompareUndo)) view.undo();
    if (pressed(Action::CompareRedo)) view.redo();
    if (pressed(Action::CompareShowOriginal)) switch_before_after(view);
}

void overlay_rows(Comparison& view, const Pressed& pressed) {
    if (pressed(Action::ViewerGrid)) view.overlay.visible = !view.overlay.visible;
    const bool difference = pressed(Action::CompareDifference);
    if (difference) switch_difference(view);
    // The difference key takes priority, so one frame cannot switch both. The active index must be
    // within the entries, and choosing the current reference again does nothing.
    if (!difference && pressed(Action::CompareReference) && view.active && view.active < view.entries.size() &&
        view.reference != view.active) {
        set_reference(view, view.active);
    }
    if (pressed(Action::ViewExif)) view.show_exif = !view.show_exif;
    if (pressed(Action::ViewHistogram)) view.show_histogram = !view.show_histogram;
}

void verdict_rows(Comparison& view, const Pressed& pressed, CompareOutcome& outcome) {
    if (view.active && pressed(Action::CompareMarkRejected)) toggle_reject_mark(view, *view.active);
    if (view.active && pressed(Action::CompareKeeper)) toggle_keeper_mark(view, *view.active);
    // Removal follows the two marks because it can change which frame an index means. The single
    // editor ignores the key.
    if (view.active && !view.single_editor && pressed(Action::CompareRemove)) view.remove_frame(*view.active, outcome);
    if (view.golden_mode && !view.single_editor && pressed(Action::GalleryGoldenRatio)) outcome.next_selection = true;
}

}  // namespace

// Reads the exit key first and stops if it closes the view, so nothing else acts on a closing
// comparison. If it only left full screen or the crop tool, the other rows still run. View keys
// come before edits, and verdicts come last because they may remove a frame.
void handle_keys(Comparison& view, const kavelon_settings::KeyInput& keys, CompareOutcome& outcome) {
    const Pressed pressed{view.keybindings, keys};
    if (pressed(Action::CompareExit) && exit_row(view, outcome)) return;
    switch_rows(view, pressed);
    apply_view_keys_to_active(view, {pressed(Action::ViewerZoomIn), pressed(Action::ViewerZoomOut),
                                     pressed(Action::ViewerFit), pressed(Action::ViewerActualSize),
                                     kavelon_settings::gestures::zoom_level(keys)});
    edit_rows(view, pressed);
    overlay_rows(view, pressed);
    verdict_rows(view, pressed, outcome);
}

}  // namespace kavelon_app::compare
