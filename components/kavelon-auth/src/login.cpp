#include "kavelon_auth/login.hpp"

#include <chrono>
#include <mutex>

namespace kavelon_auth::login {
namespace {

using kavelon_domain::OAuthToken;
using kavelon_domain::TokenStore;

using Restored = std::expected<std::optional<OAuthToken>, LoginError>;

// Refreshes of one record may run at once (the restore, the Disk source, an
// upload). Within the process they take turns, and the one that waited
// starts from whatever the first left behind. A write still happens only
// while the record is the one its refresh started from, so a sign-out, or a
// refresh by another process, is never overwritten by a slower caller.
std::mutex& refresh_lock() {
    static std::mutex lock;
    return lock;
}

Restored load(TokenStore& store) {
    auto loaded = store.load();
    if (!loaded) return std::unexpected(LoginError::storage(loaded.error().message()));
    return std::move(*loaded);
}

// `replacement` none removes the record.
Restored write_if_unchanged(TokenStore& store, const OAuthToken& original, std::optional<OAuthToken> replacement) {
    auto current = load(store);
    if (!current) return current;
    if (*current != original) return current;
    if (replacement) {
        if (auto saved = store.save(*replacement); !saved) {
            return std::unexpected(LoginError::storage(saved.error().message()));
        }
    } else if (auto cleared = store.clear(); !cleared) {
        return std::unexpected(LoginError::storage(cleared.error().message()));
    }
    return replacement;
}

Restored refresh(const YandexOAuth& oauth, TokenStore& store, const Clock& clock,
                 const ClientCredentials& credentials, const OAuthToken& stored) {
    if (!stored.refresh_token) return write_if_unchanged(store, stored, std::nullopt);

    const std::int64_t refreshed_at = clock.now_unix();
    auto answer = oauth.post_form(TOKEN_URL, refresh_form(credentials, *stored.refresh_token));
    auto token = answer ? parse_token_response(answer->status, answer->text(), refreshed_at)
                        : std::expected<OAuthToken, AuthError>(std::unexpected(std::move(answer.error())));
    if (!token) {
        const auto kind = token.error().kind;
        if (kind == AuthError::Kind::InvalidClient || kind == AuthError::Kind::Expired) {
            return write_if_unchanged(store, stored, std::nullopt);
        }
        return std::unexpected(LoginError::auth(std::move(token.error())));
    }
    // Providers may leave the refresh token out when the old one stays
    // valid; dropping it would sign the user out at the next expiry.
    if (!token->refresh_token) token->refresh_token = stored.refresh_token;
    return write_if_unchanged(store, stored, std::move(*token));
}

}  // namespace

std::int64_t SystemClock::now_unix() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

Restored restore_token(const YandexOAuth& oauth, TokenStore& store, const Clock& clock,
                       const ClientCredentials& credentials) {
    auto stored = load(store);
    if (!stored || !*stored) return stored;
    const kavelon_domain::Timestamp now{clock.now_unix()};
    if (!(*stored)->is_expired_at(now, REFRESH_MARGIN_SECONDS)) return stored;

    const std::lock_guard guard(refresh_lock());
    auto current = load(store);
    if (!current || !*current) return current;
    if (**current != **stored && !(*current)->is_expired_at(now, REFRESH_MARGIN_SECONDS)) return current;
    return refresh(oauth, store, clock, credentials, **current);
}

}  // namespace kavelon_auth::login
