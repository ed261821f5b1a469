/*
 * Copies the view's switches to and from the settings record.
 */
#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit {

kavelon_settings::CompareUiState Comparison::ui_state() const {
    kavelon_settings::CompareUiState state;
    // The single editor reports the stored value, so its own fullscreen state does not replace the
    // one kept in the settings.
    state.fullscreen = single_editor ? stored_fullscreen : fullscreen;
    state.side = edit_side;
    state.edit = edit_panel;
    state.view = sync_view;
    state.edit_all = sync_edits;
    state.crop = sync_crop;
    state.exif = show_exif;
    state.histogram = show_histogram;
    return state;
}

void Comparison::apply_ui_state(const kavelon_settings::CompareUiState& state) {
    fullscreen = state.fullscreen;
    // Set along with fullscreen, so ui_state gives this value back in both modes.
    stored_fullscreen = state.fullscreen;
    edit_side = state.side;
    edit_panel = state.edit;
    sync_view = state.view;
    sync_edits = state.edit_all;
    sync_crop = state.crop;
    show_exif = state.exif;
    show_histogram = state.histogram;
}

}  // namespace kavelon_edit
