/*
 * Translates between the OAuth endpoints' wire format and the program's types, without sending
 * anything. Requests are built as form text, pair by pair; answers go through read_answer() into a
 * raw struct of optional members, which the parse functions turn into a device code, a poll result
 * or a token. An error member in the answer is tested before the required members are, and
 * map_error_code() decides its kind. The HTTP status plays no part in that decision and appears
 * only in the text for an unreadable answer. Debug output replaces the device code and client
 * secret with REDACTED.
 */
#include "kavelon_auth/protocol.hpp"

#include <ostream>

#include <fmt/format.h>

#include "form_encoding.hpp"
#include "saturating.hpp"
#include "kavelon_auth/pkce.hpp"
#include "kavelon_base/json_reader.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_auth {
namespace {

// An answer without a member it must have.
AuthError missing(std::string_view member) {
    return AuthError::bad_response(
        i18n::tr_format(i18n::keys::no_member_in_the_answer, {{"member", i18n::Arg::text(member)}}));
}

using detail::append_form_pair;
using kavelon_base::JsonReader;

// Trims surrounding white space; blank text counts as absent.
std::optional<std::string> non_blank(std::string_view text) {
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// A client without a secret sends no client_secret pair at all, rather than an empty one.
void append_secret(std::string& out, const ClientCredentials& credentials) {
    if (credentials.client_secret) append_form_pair(out, "client_secret", *credentials.client_secret);
}

// A member that is absent or null stays unset; a known member seen twice
// makes the answer unreadable, an unknown one is skipped however often.
template <class T>
bool read_optional(JsonReader& r, std::optional<T>& out) {
    // take_null() can come back false because the input is already broken, so ok() is checked
    // before a value is read.
    if (r.take_null()) return true;
    if (!r.ok()) return false;
    T value{};
    bool read = false;
    // Anything but a string or an unsigned 64-bit field is read with read_i64(), so a new field
    // type needs its own branch here.
    if constexpr (std::is_same_v<T, std::string>) {
        read = r.read_string(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        read = r.read_u64(value);
    } else {
        read = r.read_i64(value);
    }
    if (!read) return false;
    // Assigned only after a full read, so a failed one leaves the field unset.
    out = std::move(value);
    return true;
}

// Walks one JSON object and calls on_member with the index of each known name; on_member must
// consume the value, or the reader is left in the middle of the member.
template <class OnMember>
bool read_members(JsonReader& r, std::span<const std::string_view> names, OnMember&& on_member) {
    if (!r.begin_object("a JSON object")) return false;
    // One bit per known name, which limits names to 32 entries. With refresh_token at index 1, the
    // first sighting sets bit 1 and a second finds it set and fails.
    std::uint32_t seen = 0;
    std::string_view key;
    while (r.next_member(key)) {
        std::size_t index = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == key) index = i;
        }
        if (index == names.size()) {
            if (!r.skip_value()) return false;
            continue;
        }
        if ((seen >> index) & 1u) return r.fail_duplicate_field(key);
        seen |= 1u << index;
        if (!on_member(index)) return false;
    }
    // next_member() returning false means either the end of the object or a fault; ok() tells them
    // apart.
    return r.ok();
}

// Reads the answer's members into the fields of `Raw` named by `names`, in
// the same order.
template <class Raw, class... Fields>
std::expected<Raw, AuthError> read_answer(std::uint16_t status, std::string_view body,
                                          std::span<const std::string_view> names, Fields Raw::*... fields) {
    JsonReader r(body);
    // Answers carry tokens: a fault never quotes a string value.
    r.set_echo_strings(false);
    Raw raw;
    // Walks the field pointers in step with i until i equals index: for TOKEN_MEMBERS, index 2
    // passes over two pointers and reads expires_in. The trailing true stops the fold at the
    // matched field even when its read fails, while read carries the real result.
    const auto read_field = [&](std::size_t index) {
        std::size_t i = 0;
        bool read = false;
        ((i++ == index && (read = read_optional(r, raw.*fields), true)) || ...);
        return read;
    };
    if (!read_members(r, names, read_field) || !r.finish()) {
        return std::unexpected(AuthError::bad_response(fmt::format("{} (HTTP {})", r.error().to_string(), status)));
    }
    return raw;
}

// Order must match the field pointers in read_raw_device_code(): a swapped pair of the same type
// compiles and fills the wrong members.
constexpr std::string_view DEVICE_CODE_MEMBERS[] = {"device_code", "user_code",  "verification_url", "interval",
                                                    "expires_in",  "error",      "error_description"};
constexpr std::string_view TOKEN_MEMBERS[] = {"access_token", "refresh_token", "expires_in",
                                              "scope",        "error",         "error_description"};

std::expected<RawDeviceCode, AuthError> read_raw_device_code(std::uint16_t status, std::string_view body) {
    return read_answer<RawDeviceCode>(status, body, DEVICE_CODE_MEMBERS, &RawDeviceCode::device_code,
                                      &RawDeviceCode::user_code, &RawDeviceCode::verification_url,
                                      &RawDeviceCode::interval, &RawDeviceCode::expires_in, &RawDeviceCode::error,
                                      &RawDeviceCode::error_description);
}

std::expected<RawToken, AuthError> read_raw_token(std::uint16_t status, std::string_view body) {
    return read_answer<RawToken>(status, body, TOKEN_MEMBERS, &RawToken::access_token, &RawToken::refresh_token,
                                 &RawToken::expires_in, &RawToken::scope, &RawToken::error,
                                 &RawToken::error_description);
}

// The view borrows from text, so the raw answer must outlive its use.
std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

// Returns a copy whose secret is replaced even when none is given; a string of spaces therefore
// clears it just as nullopt does.
ClientCredentials ClientCredentials::with_optional_secret(std::optional<std::string> secret) const {
    ClientCredentials out = *this;
    out.client_secret = secret ? non_blank(*secret) : std::nullopt;
    return out;
}

std::string ClientCredentials::debug_string() const {
    return fmt::format("ClientCredentials {{ client_id: \"{}\", client_secret: {} }}", client_id,
                       client_secret ? fmt::format("Some({})", REDACTED) : std::string("None"));
}

std::ostream& operator<<(std::ostream& os, const ClientCredentials& credentials) {
    return os << credentials.debug_string();
}

// Optional pairs are left out when unset; client_id is sent regardless.
std::string DeviceCodeRequest::form() const {
    std::string out;
    append_form_pair(out, "client_id", client_id);
    if (device_id) append_form_pair(out, "device_id", *device_id);
    if (device_name) append_form_pair(out, "device_name", *device_name);
    if (scope) append_form_pair(out, "scope", *scope);
    return out;
}

// Takes only the challenge from the Pkce; the verifier stays with the caller for
// code_token_form().
AuthorizeRequest::AuthorizeRequest(std::string id, const Pkce& pkce)
    : client_id(std::move(id)), code_challenge(pkce.challenge) {}

std::string AuthorizeRequest::url() const {
    std::string query;
    append_form_pair(query, "response_type", "code");
    append_form_pair(query, "client_id", client_id);
    append_form_pair(query, "redirect_uri", VERIFICATION_CODE_URL);
    append_form_pair(query, "scope", DISK_SCOPE);
    append_form_pair(query, "code_challenge", code_challenge);
    // Has to agree with s256_challenge(), which made the challenge.
    append_form_pair(query, "code_challenge_method", "S256");
    return std::string(AUTHORIZE_URL) + "?" + query;
}

std::string DeviceCode::debug_string() const {
    return fmt::format(
        "DeviceCode {{ device_code: {}, user_code: \"{}\", verification_url: \"{}\", interval: {}, expires_in: {} }}",
        REDACTED, user_code, verification_url, interval, expires_in);
}

std::ostream& operator<<(std::ostream& os, const DeviceCode& code) { return os << code.debug_string(); }

std::ostream& operator<<(std::ostream& os, const TokenPoll& poll) {
    if (std::holds_alternative<TokenPoll::Pending>(poll.value)) return os << "Pending";
    if (std::holds_alternative<TokenPoll::SlowDown>(poll.value)) return os << "SlowDown";
    return os << "Granted(" << std::get<TokenPoll::Granted>(poll.value).token << ")";
}

std::string device_token_form(const ClientCredentials& credentials, std::string_view device_code) {
    std::string out;
    append_form_pair(out, "grant_type", "device_code");
    append_form_pair(out, "code", device_code);
    append_form_pair(out, "client_id", credentials.client_id);
    append_secret(out, credentials);
    return out;
}

// redirect_uri must equal the one in the authorize URL, and verifier the one behind its challenge,
// for the provider to accept the code.
std::string code_token_form(const ClientCredentials& credentials, std::string_view code, std::string_view verifier,
                            std::string_view redirect_uri) {
    std::string out;
    append_form_pair(out, "grant_type", "authorization_code");
    append_form_pair(out, "code", code);
    append_form_pair(out, "client_id", credentials.client_id);
    append_form_pair(out, "redirect_uri", redirect_uri);
    append_form_pair(out, "code_verifier", verifier);
    append_secret(out, credentials);
    return out;
}

std::string refresh_form(const ClientCredentials& credentials, std::string_view refresh_token) {
    std::string out;
    append_form_pair(out, "grant_type", "refresh_token");
    append_form_pair(out, "refresh_token", refresh_token);
    append_form_pair(out, "client_id", credentials.client_id);
    append_secret(out, credentials);
    return out;
}

// Meant to be used once, on an rvalue, because it moves the strings out. An empty access token
// counts as missing.
std::expected<kavelon_domain::OAuthToken, AuthError> RawToken::into_token(std::int64_t now) && {
    if (!access_token || access_token->empty()) return std::unexpected(missing("access_token"));
    kavelon_domain::OAuthToken token;
    token.access_token = std::move(*access_token);
    token.refresh_token = std::move(refresh_token);
    // With now 1000 and expires_in 3600 the token expires at 4600; without expires_in, expires_at
    // stays unset.
    if (expires_in) token.expires_at = kavelon_domain::Timestamp{detail::saturating_add(now, *expires_in)};
    token.scope = std::move(scope);
    return token;
}

std::expected<DeviceCode, AuthError> parse_device_code(std::uint16_t status, std::string_view body) {
    auto raw = read_raw_device_code(status, body);
    if (!raw) return std::unexpected(std::move(raw.error()));
    if (raw->error) return std::unexpected(map_error_code(*raw->error, as_view(raw->error_description)));
    if (!raw->device_code) return std::unexpected(missing("device_code"));
    if (!raw->user_code) return std::unexpected(missing("user_code"));
    DeviceCode code;
    code.device_code = std::move(*raw->device_code);
    code.user_code = std::move(*raw->user_code);
    code.verification_url = raw->verification_url ? std::move(*raw->verification_url) : std::string(DEFAULT_DEVICE_URL);
    // Without an interval or a lifetime in the answer, polling starts at 5 s and the code lasts
    // 300 s.
    code.interval = raw->interval.value_or(5);
    code.expires_in = raw->expires_in.value_or(300);
    return code;
}

std::expected<TokenPoll, AuthError> parse_token_poll(std::uint16_t status, std::string_view body, std::int64_t now) {
    auto raw = read_raw_token(status, body);
    if (!raw) return std::unexpected(std::move(raw.error()));
    if (raw->error) {
        // Both codes are the normal course of polling, so they are results, not errors; other
        // codes end the sign-in in run_login().
        if (*raw->error == "authorization_pending") return TokenPoll{TokenPoll::Pending{}};
        if (*raw->error == "slow_down") return TokenPoll{TokenPoll::SlowDown{}};
        return std::unexpected(map_error_code(*raw->error, as_view(raw->error_description)));
    }
    auto token = std::move(*raw).into_token(now);
    if (!token) return std::unexpected(std::move(token.error()));
    return TokenPoll{TokenPoll::Granted{std::move(*token)}};
}

std::expected<kavelon_domain::OAuthToken, AuthError> parse_token_response(std::uint16_t status, std::string_view body,
                                                                          std::int64_t now) {
    auto raw = read_raw_token(status, body);
    if (!raw) return std::unexpected(std::move(raw.error()));
    if (raw->error) return std::unexpected(map_error_code(*raw->error, as_view(raw->error_description)));
    return std::move(*raw).into_token(now);
}

AuthError map_error_code(std::string_view code, std::optional<std::string_view> description) {
    if (code == "access_denied") return AuthError::access_denied();
    // The refresh in login.cpp removes an unchanged stored token on the expired and invalid-client
    // kinds, so moving a code into either group makes a failed refresh sign the user out.
    if (code == "expired_token" || code == "invalid_grant" || code == "bad_verification_code") {
        return AuthError::expired();
    }
    if (code == "invalid_client") {
        // Non-blank text is trimmed and gets a leading ": ", so " blocked " yields ": blocked";
        // blank or absent text yields an empty detail.
        const std::string_view trimmed = description ? kavelon_base::trim_white_space(*description) : "";
        return AuthError::invalid_client(trimmed.empty() ? std::string() : ": " + std::string(trimmed));
    }
    if (code == "invalid_request" || code == "invalid_scope" || code == "unsupported_grant_type") {
        // The code itself stands in when there is no description.
        return AuthError::bad_request(std::string(description.value_or(code)));
    }
    return AuthError::other(std::string(code));
}

}  // namespace kavelon_auth
