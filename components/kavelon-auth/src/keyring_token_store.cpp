#include "kavelon_auth/store.hpp"

#include "kavelon_base/log.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_auth {

using kavelon_domain::OAuthToken;
using kavelon_domain::TokenStoreError;

namespace {

constexpr const char* LOG_TARGET = "kavelon_auth::store";

// The library's English description would stand in a translated line; the
// user reads what it means and the log keeps the description.
i18n::Message cause_of(std::string_view fault) {
    LOG_WARN(LOG_TARGET, "хранилище паролей: {}", fault);
    namespace k = i18n::keys;
    i18n::Key key = k::the_keyring_failed;
    if (fault == NO_DEFAULT_STORE_TEXT) key = k::the_system_keyring_is_not_available;
    if (fault == NOT_UTF8_TEXT) key = k::the_stored_data_is_not_text;
    if (fault.starts_with(NO_ACCESS_PREFIX)) key = k::the_keyring_could_not_be_reached;
    return i18n::Message(key);
}

}  // namespace

std::expected<std::optional<OAuthToken>, TokenStoreError> KeyringTokenStore::load() {
    auto text = backend_->get(TOKEN_ACCOUNT);
    if (!text) return std::unexpected(TokenStoreError::read(cause_of(text.error())));
    if (!*text) return std::nullopt;
    auto token = OAuthToken::from_json(**text);
    if (!token) {
        // The reader never quotes a string of the record, so no token reaches the log.
        LOG_WARN(LOG_TARGET, "сохранённый токен не читается: {}", token.error().to_string());
        return std::unexpected(TokenStoreError::read(i18n::Message(i18n::keys::the_stored_record_is_damaged)));
    }
    return std::move(*token);
}

std::expected<void, TokenStoreError> KeyringTokenStore::save(const OAuthToken& token) {
    auto stored = backend_->set(TOKEN_ACCOUNT, token.to_json());
    if (!stored) return std::unexpected(TokenStoreError::save(cause_of(stored.error())));
    return {};
}

std::expected<void, TokenStoreError> KeyringTokenStore::clear() {
    auto removed = backend_->remove(TOKEN_ACCOUNT);
    if (!removed) return std::unexpected(TokenStoreError::clear(cause_of(removed.error())));
    return {};
}

}  // namespace kavelon_auth
