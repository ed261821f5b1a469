/*
 * Holds the state of signing in and out and moves it along by events. begin_login, begin_restore
 * and logout clear leftovers and open a session; poll drains that session's events through apply
 * and drops the session when it ends. Pages to open and codes to copy are only noted in
 * pending_open and pending_copy, for the caller to carry out.
 */
#include "kavelon_app/sign_in/login_screen.hpp"

#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace keys = i18n::keys;
using kavelon_domain::AuthEvent;
using kavelon_domain::RecvStatus;

void LoginScreen::clear_for_start(bool keep_codes) {
    error.reset();
    if (!keep_codes) codes.reset();
    pending_open.reset();
    pending_copy.reset();
    authorize_url.reset();
    code_input.clear();
}

void LoginScreen::begin_login(AuthBackend& backend) {
    clear_for_start(false);
    status = i18n::Message(keys::requesting_code_dots);
    session = backend.start_login();
}

void LoginScreen::begin_restore(AuthBackend& backend) {
    clear_for_start(true);
    status = i18n::Message(keys::checking_the_saved_session_dots);
    session = backend.restore();
}

void LoginScreen::logout(AuthBackend& backend) {
    clear_for_start(true);
    status = i18n::Message(keys::signing_out_dots);
    // Cancelled before the new session takes its place, because poll reads only the current one.
    if (session) session->cancel();
    session = backend.start_logout();
}

// The session is kept: poll goes on reading it until a final event or its closing.
void LoginScreen::cancel() {
    status = i18n::Message(keys::cancelling_dots);
    if (session) session->cancel();
}

void LoginScreen::apply(AuthEvent event) {
    if (auto* got = std::get_if<AuthEvent::Codes>(&event.value)) {
        // Copied out first, since codes takes over the contents of got below.
        pending_open = got->verification_url;
        pending_copy = got->user_code;
        codes = std::move(*got);
        status = i18n::Message(keys::waiting_for_confirmation_dots);
    } else if (auto* awaiting = std::get_if<AuthEvent::AwaitingCode>(&event.value)) {
        codes.reset();
        authorize_url = awaiting->url;
        code_input.clear();
        pending_open = std::move(awaiting->url);
        status = i18n::Message(keys::waiting_for_confirmation_dots);
    } else if (auto* failed = std::get_if<AuthEvent::Failed>(&event.value)) {
        // codes is left in place, which lets the panel offer a retry.
        authorize_url.reset();
        code_input.clear();
        error = std::move(failed->message);
        status.clear();
    } else {
        // Reached by Authorized, SignedOut and whatever other event remains; the last kind clears
        // the attempt but leaves signed_in and error as they were.
        const bool authorized = std::holds_alternative<AuthEvent::Authorized>(event.value);
        const bool signed_out = std::holds_alternative<AuthEvent::SignedOut>(event.value);
        if (authorized) signed_in = true;
        if (signed_out) signed_in = false;
        codes.reset();
        authorize_url.reset();
        code_input.clear();
        if (authorized || signed_out) error.reset();
        pending_open.reset();
        pending_copy.reset();
        if (authorized) {
            status = i18n::Message(keys::signed_in);
        } else {
            status.clear();
        }
    }
}

bool LoginScreen::poll() {
    if (!session) return signed_in;
    bool ended = false;
    AuthEvent event;
    while (true) {
        const RecvStatus got = session->try_next(event);
        if (got == RecvStatus::Empty) break;
        if (got == RecvStatus::Closed) {
            ended = true;
            break;
        }
        // is_final is read before the event is moved away. Reading goes on after a final event,
        // until the queue is empty or closed.
        ended = ended || event.is_final();
        apply(std::move(event));
    }
    if (ended) session.reset();
    return signed_in;
}

void LoginScreen::submit_code() {
    const std::string_view trimmed = kavelon_base::trim_white_space(code_input);
    if (trimmed.empty() || !session || !session->has_code_channel()) return;
    const auto sent = session->submit_code(trimmed);
    // An unsent or refused code stays in the field for another try. trimmed is a view into
    // code_input, so the field may be cleared only after the submission.
    if (!sent || !*sent) return;
    code_input.clear();
    status = i18n::Message(keys::checking_the_code_dots);
}

}  // namespace kavelon_app
