#pragma once
// The OAuth exchange with the provider as pure functions: request bodies,
// the authorisation page address, and answers read into values or errors.
// No input, output or clock here: callers pass the status, body and time.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kavelon_auth/error.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_auth {

class Pkce;

// The provider and its pages. Fixed in the build; tests reroute the host in
// their transport instead of changing these.
inline constexpr std::string_view OAUTH_BASE_URL = "https://oauth.yandex.ru";
inline constexpr std::string_view TOKEN_URL = "https://oauth.yandex.ru/token";
inline constexpr std::string_view DEVICE_CODE_URL = "https://oauth.yandex.ru/device/code";
inline constexpr std::string_view AUTHORIZE_URL = "https://oauth.yandex.ru/authorize";
inline constexpr std::string_view VERIFICATION_CODE_URL = "https://oauth.yandex.ru/verification_code";
inline constexpr std::string_view DEFAULT_DEVICE_URL = "https://oauth.yandex.ru/device";

inline constexpr std::string_view DISK_SCOPE = "cloud_api:disk.read cloud_api:disk.write";

// Shown in place of a secret in every debug form.
inline constexpr std::string_view REDACTED = "<redacted>";

// The program's registration at the provider. A secret selects the device
// flow and goes with every token request.
struct ClientCredentials {
    std::string client_id;
    std::optional<std::string> client_secret;

    // The secret trimmed of white space; absent or blank becomes none.
    [[nodiscard]] ClientCredentials with_optional_secret(std::optional<std::string> secret) const;

    [[nodiscard]] std::string debug_string() const;

    friend bool operator==(const ClientCredentials&, const ClientCredentials&) = default;
};

std::ostream& operator<<(std::ostream& os, const ClientCredentials& credentials);

struct DeviceCodeRequest {
    std::string client_id;
    std::optional<std::string> device_id;
    std::optional<std::string> device_name;
    std::optional<std::string> scope;

    [[nodiscard]] std::string form() const;
};

struct AuthorizeRequest {
    std::string client_id;
    std::string code_challenge;

    // Takes the pair's challenge; the verifier stays with the caller.
    AuthorizeRequest(std::string client_id, const Pkce& pkce);

    [[nodiscard]] std::string url() const;
};

struct DeviceCode {
    std::string device_code;  // secret: polls with it
    std::string user_code;
    std::string verification_url;
    std::uint64_t interval = 5;
    std::int64_t expires_in = 300;

    // device_code masked.
    [[nodiscard]] std::string debug_string() const;

    friend bool operator==(const DeviceCode&, const DeviceCode&) = default;
};

std::ostream& operator<<(std::ostream& os, const DeviceCode& code);

// The "/device/code" answer as read; every member optional.
struct RawDeviceCode {
    std::optional<std::string> device_code;
    std::optional<std::string> user_code;
    std::optional<std::string> verification_url;
    std::optional<std::uint64_t> interval;
    std::optional<std::int64_t> expires_in;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

// The "/token" answer as read; every member optional.
struct RawToken {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::int64_t> expires_in;
    std::optional<std::string> scope;
    std::optional<std::string> error;
    std::optional<std::string> error_description;

    // expires_at = now + expires_in, saturating. An absent or empty access
    // token is a BadResponse: an empty one would only fail every Disk call.
    [[nodiscard]] std::expected<kavelon_domain::OAuthToken, AuthError> into_token(std::int64_t now) &&;
};

struct TokenPoll {
    struct Pending {
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct SlowDown {
        friend bool operator==(const SlowDown&, const SlowDown&) = default;
    };
    struct Granted {
        kavelon_domain::OAuthToken token;
        friend bool operator==(const Granted&, const Granted&) = default;
    };

    std::variant<Pending, SlowDown, Granted> value;

    friend bool operator==(const TokenPoll&, const TokenPoll&) = default;
};

std::ostream& operator<<(std::ostream& os, const TokenPoll& poll);

[[nodiscard]] std::string device_token_form(const ClientCredentials& credentials, std::string_view device_code);
[[nodiscard]] std::string code_token_form(const ClientCredentials& credentials, std::string_view code,
                                          std::string_view verifier, std::string_view redirect_uri);
[[nodiscard]] std::string refresh_form(const ClientCredentials& credentials, std::string_view refresh_token);

// Answers are judged by their body alone; the status only appears in the
// text of an unreadable answer.
[[nodiscard]] std::expected<DeviceCode, AuthError> parse_device_code(std::uint16_t status, std::string_view body);
[[nodiscard]] std::expected<TokenPoll, AuthError> parse_token_poll(std::uint16_t status, std::string_view body,
                                                                   std::int64_t now);
[[nodiscard]] std::expected<kavelon_domain::OAuthToken, AuthError> parse_token_response(std::uint16_t status,
                                                                                        std::string_view body,
                                                                                        std::int64_t now);

[[nodiscard]] AuthError map_error_code(std::string_view code, std::optional<std::string_view> description);

}  // namespace kavelon_auth
