// The keys of the gallery and of the viewer open over it: read once through
// the bindings, then applied in a fixed order so that each step sees what
// the ones before it did.

#include <imgui.h>

#include "keys/key_steps.hpp"

namespace kavelon_app {

namespace key_steps {

bool keyboard_free(const KavelonApp& app, const kavelon_ui::UiContext& ctx) {
    if (app.windows.shortcuts.recording || app.chrome.key_consumed) return false;
    return !ctx.input().text_field_active && !ImGui::GetIO().WantTextInput;
}

bool gate_open(const KavelonApp& app, const kavelon_ui::UiContext& ctx) {
    return app.chrome.central_view == kavelon_domain::AppState::Gallery && keyboard_free(app, ctx);
}

}  // namespace key_steps

void KavelonApp::handle_gallery_and_viewer_keys(kavelon_ui::UiContext& ctx) {
    if (!key_steps::gate_open(*this, ctx)) return;
    const kavelon_settings::KeyInput input = ctx.input().keys();
    const GalleryKeys keys = read_gallery_keys(chrome.key_bindings, input);
    if (chrome.key_bindings.pressed(key_steps::Action::CopyToFolder, input)) {
        copy_ids_to_routing_folder(copy_target_ids());
    }
    // A second press while an album window is open would replace its draft.
    const bool album_window_open = exports.album.open || exports.local_album.open;
    if (!album_window_open && chrome.key_bindings.pressed(key_steps::Action::GalleryCreateAlbum, input)) {
        create_album();
    }
    if (viewer.open_index) {
        key_steps::viewer_steps(*this, keys);
    } else {
        key_steps::gallery_steps(*this, keys, ctx);
    }
}

}  // namespace kavelon_app
