#pragma once
// The silent side of sign-in: a usable token from the secret store,
// refreshed and saved when it is about to expire, or none.

#include <cstdint>
#include <expected>
#include <optional>

#include "kavelon_auth/client.hpp"
#include "kavelon_auth/error.hpp"
#include "kavelon_auth/protocol.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_auth::login {

// Whole seconds since the Unix epoch.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::int64_t now_unix() const = 0;
};

// The wall clock; 0 before the epoch.
class SystemClock final : public Clock {
public:
    [[nodiscard]] std::int64_t now_unix() const override;
};

// A token is refreshed once it expires within this many seconds.
inline constexpr std::int64_t REFRESH_MARGIN_SECONDS = 60;

// The stored token while it stays valid for more than the margin (or has no
// expiry); otherwise the refreshed and saved one, or none once a token that
// cannot be refreshed is removed. A refresh the provider refuses removes the
// token; any other failure leaves it for the next try. Nothing is written
// when the stored record changed while this ran (another refresh or a
// sign-out): what is stored then is the result. Blocking; any thread.
[[nodiscard]] std::expected<std::optional<kavelon_domain::OAuthToken>, LoginError> restore_token(
    const YandexOAuth& oauth, kavelon_domain::TokenStore& store, const Clock& clock,
    const ClientCredentials& credentials);

}  // namespace kavelon_auth::login
