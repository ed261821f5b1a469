#include "kavelon_auth/store.hpp"

namespace kavelon_auth {

using kavelon_domain::OAuthToken;
using kavelon_domain::TokenStoreError;

std::expected<std::optional<OAuthToken>, TokenStoreError> KeyringTokenStore::load() {
    auto text = backend_->get(TOKEN_ACCOUNT);
    if (!text) return std::unexpected(TokenStoreError::read(std::move(text.error())));
    if (!*text) return std::nullopt;
    auto token = OAuthToken::from_json(**text);
    if (!token) return std::unexpected(TokenStoreError::read(token.error().to_string()));
    return std::move(*token);
}

std::expected<void, TokenStoreError> KeyringTokenStore::save(const OAuthToken& token) {
    auto stored = backend_->set(TOKEN_ACCOUNT, token.to_json());
    if (!stored) return std::unexpected(TokenStoreError::save(std::move(stored.error())));
    return {};
}

std::expected<void, TokenStoreError> KeyringTokenStore::clear() {
    auto removed = backend_->remove(TOKEN_ACCOUNT);
    if (!removed) return std::unexpected(TokenStoreError::clear(std::move(removed.error())));
    return {};
}

}  // namespace kavelon_auth
