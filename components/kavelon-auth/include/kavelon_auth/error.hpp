#pragma once
// The errors of every sign-in step. Their texts follow the calling thread's
// language (the sign-in workers run in the interface's); none carries a
// secret.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

#include "kavelon_i18n/message.hpp"

namespace kavelon_auth {

struct AuthError {
    enum class Kind : std::uint8_t { Network, InvalidClient, BadRequest, AccessDenied, Expired, BadResponse, Other };

    Kind kind = Kind::Other;
    // Network: the transport's text; InvalidClient: "" or ": " and the
    // provider's explanation; BadRequest: the explanation or the code;
    // BadResponse: what was wrong; Other: the code. Empty for the rest.
    i18n::Message detail;

    static AuthError network(i18n::Message text) { return {Kind::Network, std::move(text)}; }
    static AuthError network(std::string text) { return network(verbatim(std::move(text))); }
    static AuthError invalid_client(std::string suffix) { return {Kind::InvalidClient, verbatim(std::move(suffix))}; }
    static AuthError bad_request(std::string text) { return {Kind::BadRequest, verbatim(std::move(text))}; }
    static AuthError access_denied() { return {Kind::AccessDenied, {}}; }
    static AuthError expired() { return {Kind::Expired, {}}; }
    static AuthError bad_response(std::string text) { return {Kind::BadResponse, verbatim(std::move(text))}; }
    static AuthError other(std::string code) { return {Kind::Other, verbatim(std::move(code))}; }

    // Kept as keys and values; display_text says it in the calling
    // thread's language.
    [[nodiscard]] i18n::Message message() const;
    [[nodiscard]] std::string display_text() const { return message().str(); }

private:
    static i18n::Message verbatim(std::string text) { return i18n::Message::verbatim(std::move(text)); }

public:

    friend bool operator==(const AuthError&, const AuthError&) = default;
};

std::ostream& operator<<(std::ostream& os, const AuthError& error);

// The error of the token restore and of the sign-in workers.
struct LoginError {
    struct Storage {
        i18n::Message text;  // the token store's
        friend bool operator==(const Storage&, const Storage&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<AuthError, Storage, Cancelled> value;

    static LoginError auth(AuthError error) { return {std::move(error)}; }
    static LoginError storage(i18n::Message text) { return {Storage{std::move(text)}}; }
    static LoginError cancelled() { return {Cancelled{}}; }

    [[nodiscard]] i18n::Message message() const;
    [[nodiscard]] std::string display_text() const { return message().str(); }

    friend bool operator==(const LoginError&, const LoginError&) = default;
};

std::ostream& operator<<(std::ostream& os, const LoginError& error);

}  // namespace kavelon_auth
