#pragma once
// The sign-in token record, its stored JSON form and the token-store
// contract. Neither token ever appears in a debug form or a message.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_domain/timestamp.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_domain {

// Shown in place of a token in every debug or diagnostic form.
inline constexpr std::string_view kTokenPlaceholder = "<hidden>";

struct OAuthToken {
    std::string access_token;                  // bearer token of Disk requests
    std::optional<std::string> refresh_token;  // obtains a new token on expiry
    std::optional<Timestamp> expires_at;
    std::optional<std::string> scope;

    // True when expires_at is present and now + margin (saturating) is not
    // before it. A token without expires_at never expires.
    bool is_expired_at(Timestamp now, std::int64_t margin_seconds) const;

    // {"access_token":…,"refresh_token":…|null,"expires_at":…|null,"scope":…|null}
    std::string to_json() const;

    // The object form (members in any order, unknown ones skipped, none
    // twice, only "access_token" required) or an array of the four values.
    // Fault texts never quote a string value of the record.
    static std::expected<OAuthToken, kavelon_base::JsonError> from_json(std::string_view text);

    // Debug form with both tokens replaced by the placeholder.
    std::string debug_string() const;

    friend bool operator==(const OAuthToken&, const OAuthToken&) = default;
};

// Test frameworks and streams print the debug form, never the tokens.
std::ostream& operator<<(std::ostream& os, const OAuthToken& token);

struct TokenStoreError {
    enum class Kind : std::uint8_t { Read = 0, Save = 1, Clear = 2 };

    Kind kind;
    i18n::Message cause;

    static TokenStoreError read(i18n::Message cause) { return {Kind::Read, std::move(cause)}; }
    static TokenStoreError save(i18n::Message cause) { return {Kind::Save, std::move(cause)}; }
    static TokenStoreError clear(i18n::Message cause) { return {Kind::Clear, std::move(cause)}; }
    // A cause that is no text of the program's own.
    static TokenStoreError read(std::string cause) { return read(i18n::Message::verbatim(std::move(cause))); }
    static TokenStoreError save(std::string cause) { return save(i18n::Message::verbatim(std::move(cause))); }
    static TokenStoreError clear(std::string cause) { return clear(i18n::Message::verbatim(std::move(cause))); }

    // "не удалось прочитать токен: <cause>" and so on; users read it. Empty
    // for a kind out of range.
    [[nodiscard]] i18n::Message message() const;
    // The same said in the calling thread's language.
    [[nodiscard]] std::string display_text() const { return message().str(); }

    friend bool operator==(const TokenStoreError&, const TokenStoreError&) = default;
};

// Keeps the one stored token (the desktop's secret store in production).
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // Nothing when no token is stored; a stored text that does not read as
    // a token is a Read error, not an absent token.
    virtual std::expected<std::optional<OAuthToken>, TokenStoreError> load() = 0;
    // Replaces what was stored.
    virtual std::expected<void, TokenStoreError> save(const OAuthToken& token) = 0;
    // Removing when nothing is stored succeeds.
    virtual std::expected<void, TokenStoreError> clear() = 0;
};

}  // namespace kavelon_domain

template <>
struct fmt::formatter<kavelon_domain::OAuthToken> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const kavelon_domain::OAuthToken& token, FormatContext& ctx) const {
        const std::string text = token.debug_string();
        return fmt::formatter<std::string_view>::format(std::string_view(text), ctx);
    }
};
