/*
 * Turns sign-in faults into translated messages; a LoginError passes on the text of the AuthError
 * or storage fault it holds, and the stream operators print display_text().
 */
#include "kavelon_auth/error.hpp"

#include <ostream>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_auth {

i18n::Message AuthError::message() const {
    namespace k = i18n::keys;
    // The detail goes in as an argument beside the translated text; AccessDenied and Expired drop
    // it.
    const auto with_detail = [this](i18n::Key key) { return i18n::Message(key, {{"detail", i18n::Arg::said(detail)}}); };
    switch (kind) {
        case Kind::Network: return with_detail(k::network_unavailable_detail);
        case Kind::InvalidClient: return with_detail(k::the_app_was_not_found_is_blocked_or);
        case Kind::BadRequest: return with_detail(k::invalid_oauth_request_detail);
        case Kind::AccessDenied: return i18n::Message(k::access_denied_by_the_user);
        case Kind::Expired: return i18n::Message(k::the_confirmation_code_expired_start_again);
        case Kind::BadResponse: return with_detail(k::invalid_oauth_answer_detail);
        case Kind::Other: return with_detail(k::oauth_error_detail);
    }
    // Reached when kind holds none of the values above; the caller then gets a default-constructed
    // message.
    return {};
}

std::ostream& operator<<(std::ostream& os, const AuthError& error) { return os << error.display_text(); }

i18n::Message LoginError::message() const {
    if (const auto* auth = std::get_if<AuthError>(&value)) return auth->message();
    if (const auto* storage = std::get_if<Storage>(&value)) return storage->text;
    // Neither alternative matched, so cancellation is what remains.
    return i18n::Message(i18n::keys::sign_in_cancelled_by_the_user);
}

std::ostream& operator<<(std::ostream& os, const LoginError& error) { return os << error.display_text(); }

}  // namespace kavelon_auth
