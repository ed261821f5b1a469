/*
 * Draws the viewer through render_lightbox, then takes the open flag from the viewer's index as
 * drawing left it.
 */
#include "viewer/frame_viewer_window.hpp"

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

std::string FrameViewerWindow::title() const { return std::string(i18n::tr(i18n::keys::frame_viewer)); }

void FrameViewerWindow::draw(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    app.render_lightbox(ctx);
    drawn_ = app.viewer.open_index.has_value();
}

}  // namespace kavelon_app
