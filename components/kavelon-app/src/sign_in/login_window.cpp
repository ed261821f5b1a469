/*
 * Runs the sign-in window in three steps: old answers are wiped, the contents are drawn while the
 * window's clicks are only recorded, and the clicks are acted on after drawing. This keeps other
 * windows from being opened in the middle of this one's contents. The Disk buttons need a
 * signed-in screen and a disk source, the public link only a share source.
 */
#include "sign_in/login_window.hpp"

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace keys = i18n::keys;
using widgets::text;

namespace {

void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

}  // namespace

std::string LoginWindow::title() const { return text(keys::yandex_disk); }
bool& LoginWindow::open_flag(KavelonApp& app) const { return app.sign_in.window_open; }

WindowLook LoginWindow::look() const {
    WindowLook look;
    look.size = ImVec2(360.0f, 0.0f);
    look.flags = ImGuiWindowFlags_NoResize;
    return look;
}

// A button that is not drawn assigns nothing, so without this reset an old click would be acted on
// again.
void LoginWindow::before_drawing(KavelonApp&, kavelon_ui::UiContext&) { answers_ = {}; }

void LoginWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    answers_.action = app.sign_in.screen.ui(ctx, std::nullopt);
    // Comes right after the panel, so a page asked for by a click in it is opened in the same
    // pass.
    app.apply_login_effects(ctx);
    if (app.sign_in.screen.signed_in && app.backends.disk_source) {
        space(8.0f);
        ImGui::Separator();
        if (app.backends.disk_source->supports_stream()) {
            answers_.photo_stream = ImGui::Button(text(keys::photo_stream).c_str());
            widgets::hover(keys::every_photo_on_the_whole_disk_without);
        }
        answers_.disk_folder = ImGui::Button(text(keys::open_a_folder_on_yandex_disk_dots).c_str());
        widgets::hover(keys::pick_a_folder_on_yandex_disk_and);
    }
    if (app.backends.share_source) {
        space(8.0f);
        answers_.public_link = ImGui::Button(text(keys::open_a_public_link_dots).c_str());
        widgets::hover(keys::public_link_hint);
    }
    space(8.0f);
    answers_.close = ImGui::Button(text(keys::close).c_str());
}

void LoginWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    bool& open = app.sign_in.window_open;
    if (answers_.close) open = false;
    if (answers_.disk_folder) {
        open = false;
        app.open_disk_window();
    }
    if (answers_.photo_stream) {
        open = false;
        app.open_disk_stream(ctx);
    }
    if (answers_.public_link) {
        open = false;
        app.sources.share.show({}, std::nullopt);
    }
    // Runs even when one of the window's own buttons was pressed; an empty action does nothing.
    app.apply_login_action(answers_.action);
}

}  // namespace kavelon_app
