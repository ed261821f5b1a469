/*
 * Ties the sign-in screen to the app. poll_sign_in starts the restore of the saved session once,
 * polls the screen and switches the central view when the signed-in state calls for it.
 * apply_login_action carries out the panel's buttons, and apply_login_effects does the browser and
 * clipboard work that the screen only noted.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

constexpr std::string_view TARGET = "auth";
using kavelon_ui::log_buffer::Level;

}  // namespace

void KavelonApp::poll_sign_in(kavelon_ui::UiContext& ctx) {
    LoginScreen& screen = sign_in.screen;
    if (!startup.restore_started) {
        // Raised even without an auth backend, so this block runs just once.
        startup.restore_started = true;
        // The first frame gets here before it applies the language; the
        // restore's texts are formed in the one chosen so far.
        i18n::set_current_lang(chrome.language);
        if (backends.auth) screen.begin_restore(*backends.auth);
    }
    // Taken before poll, which may change it: true before and false after is how a sign-out is
    // noticed, while never having signed in leaves the view alone.
    const bool was_signed_in = screen.signed_in;
    const bool signed_in_now = screen.poll();
    if (signed_in_now) {
        // Only the unauthenticated view gives way to the gallery; another view stays as it is.
        if (chrome.central_view == kavelon_domain::AppState::Unauthenticated) {
            chrome.central_view = kavelon_domain::AppState::Gallery;
        }
    } else if (was_signed_in) {
        kavelon_ui::log_buffer::record(Level::Info, TARGET, "выполнен выход из Яндекс Диска");
        drop_comparison();
        chrome.central_view = kavelon_domain::AppState::Unauthenticated;
    }
    // Asks for another frame within a quarter of a second while a session runs, so its events are
    // read even when the user does nothing.
    if (screen.session) ctx.repainter()->request_repaint_after(std::chrono::milliseconds(250));
}

void KavelonApp::apply_login_action(std::optional<LoginAction> action) {
    if (!action) return;
    switch (*action) {
        case LoginAction::SignIn:
            if (!backends.auth) return;
            kavelon_ui::log_buffer::record(Level::Info, TARGET, "начат вход в Яндекс Диск");
            sign_in.screen.begin_login(*backends.auth);
            return;
        case LoginAction::Cancel:
            kavelon_ui::log_buffer::record(Level::Info, TARGET, "вход в Яндекс Диск отменён");
            sign_in.screen.cancel();
            return;
        case LoginAction::SignOut:
            if (backends.auth) sign_in.screen.logout(*backends.auth);
            return;
    }
}

void KavelonApp::apply_login_effects(kavelon_ui::UiContext& ctx) {
    LoginScreen& screen = sign_in.screen;
    // exchange empties the request as it is taken, so repeated calls open the page once per
    // request.
    if (auto address = std::exchange(screen.pending_open, std::nullopt)) {
        // The address comes from the provider: only an https page is opened,
        // and the address itself never goes to the log.
        if (widgets::open_outside_address(ctx, *address)) {
            kavelon_ui::log_buffer::record(Level::Info, TARGET, "открываю браузер для входа в Яндекс Диск");
        } else {
            kavelon_ui::log_buffer::record(Level::Warn, TARGET,
                                           "страница подтверждения не https, браузер не открыт");
        }
    }
    if (auto code = std::exchange(screen.pending_copy, std::nullopt)) {
        // The log tells of the copy but not the code itself.
        kavelon_ui::log_buffer::record(Level::Info, TARGET, "код авторизации скопирован в буфер обмена");
        ctx.copy_text(std::move(*code));
    }
}

}  // namespace kavelon_app
