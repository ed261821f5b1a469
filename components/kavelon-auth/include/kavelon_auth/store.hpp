#pragma once
// The signed-in user's token and the installation's device id in the
// desktop secret store. Nothing is cached: every load reads the store, so a
// token saved by one thread is seen by the next load of any other.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_auth {

inline constexpr std::string_view SECRET_SERVICE = "kavelon";
inline constexpr std::string_view TOKEN_ACCOUNT = "yandex-disk";
inline constexpr std::string_view DEVICE_ID_ACCOUNT = "device-id";

// One secret text per account within a service. Errors are descriptions of
// the fault and never hold a secret. Shared by threads.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // Nothing when the store has no entry for the account.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> get(std::string_view account) = 0;
    // Creates or replaces the entry.
    [[nodiscard]] virtual std::expected<void, std::string> set(std::string_view account, std::string_view secret) = 0;
    // Removing an entry that does not exist succeeds.
    [[nodiscard]] virtual std::expected<void, std::string> remove(std::string_view account) = 0;
};

// The freedesktop Secret Service over the session bus: one item per account,
// found by its service and account attributes, in the default collection.
// The connection is made once per process; when that fails every operation
// fails the same way until the program starts again. Blocking calls.
class OsSecretBackend final : public SecretBackend {
public:
    explicit OsSecretBackend(std::string service) : service_(std::move(service)) {}

    std::expected<std::optional<std::string>, std::string> get(std::string_view account) override;
    std::expected<void, std::string> set(std::string_view account, std::string_view secret) override;
    std::expected<void, std::string> remove(std::string_view account) override;

private:
    std::string service_;
};

// Fault texts of the secret store; the two prefixes come before the
// service's own description of the fault.
inline constexpr std::string_view NO_DEFAULT_STORE_TEXT =
    "No default store has been set, so cannot search or create entries";
inline constexpr std::string_view NOT_UTF8_TEXT = "Password data is not valid UTF-8";
inline constexpr std::string_view NO_ACCESS_PREFIX = "Couldn't access platform storage: ";
inline constexpr std::string_view PLATFORM_FAILURE_PREFIX = "Platform failure: ";

// The token as compact JSON under the "yandex-disk" account. Its errors
// say what went wrong in the program's words, in the calling thread's
// language; the store's or the reader's own description goes to the log.
class KeyringTokenStore final : public kavelon_domain::TokenStore {
public:
    explicit KeyringTokenStore(std::shared_ptr<SecretBackend> backend) : backend_(std::move(backend)) {}

    // A stored text that is not a token record is a read error and stays.
    std::expected<std::optional<kavelon_domain::OAuthToken>, kavelon_domain::TokenStoreError> load() override;
    std::expected<void, kavelon_domain::TokenStoreError> save(const kavelon_domain::OAuthToken& token) override;
    std::expected<void, kavelon_domain::TokenStoreError> clear() override;

private:
    std::shared_ptr<SecretBackend> backend_;
};

}  // namespace kavelon_auth
