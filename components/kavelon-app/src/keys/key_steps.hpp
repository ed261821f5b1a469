#pragma once
// The gallery's and the viewer's key steps of one frame, applied from the
// flags of the one reading pass.

#include "kavelon_app/app.hpp"

namespace kavelon_app::key_steps {

using kavelon_settings::Action;

// No chord is being recorded, the close key closed no window and no text
// field has the keyboard.
[[nodiscard]] bool keyboard_free(const KavelonApp& app, const kavelon_ui::UiContext& ctx);
// Whether the gallery's keys count this frame: the keyboard is free and
// the gallery is the central view.
[[nodiscard]] bool gate_open(const KavelonApp& app, const kavelon_ui::UiContext& ctx);

void viewer_steps(KavelonApp& app, const GalleryKeys& keys);
void gallery_steps(KavelonApp& app, const GalleryKeys& keys, kavelon_ui::UiContext& ctx);

// Of the gallery steps: the moves of the active frame and the opening of
// the viewer, then what acts on the marks and the selection.
void gallery_moves(KavelonApp& app, const GalleryKeys& keys);
void gallery_marks(KavelonApp& app, const GalleryKeys& keys, kavelon_ui::UiContext& ctx);

}  // namespace kavelon_app::key_steps
