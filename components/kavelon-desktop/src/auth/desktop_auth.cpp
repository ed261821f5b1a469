/*
 * Starts the account's restore, login and logout jobs, each with a secret backend asked from the
 * factory. The device id is settled once, in the constructor, and later goes into the device-code
 * request.
 */
#include "kavelon_desktop/desktop_auth.hpp"

namespace kavelon_desktop {

namespace {

std::string stored_or_new_device_id(kavelon_auth::SecretBackend& backend) {
    auto stored = backend.get(kavelon_auth::DEVICE_ID_ACCOUNT);
    // A failed read, a missing entry and an empty text are treated alike: each leads to a new id.
    if (stored && *stored && !(*stored)->empty()) return std::move(**stored);
    // A failed save is ignored: the id still serves this run, and the next one makes another.
    std::string id = kavelon_auth::login::new_device_id();
    (void)backend.set(kavelon_auth::DEVICE_ID_ACCOUNT, id);
    return id;
}

}  // namespace

std::shared_ptr<kavelon_auth::SecretBackend> os_secret_backend() {
    return std::make_shared<kavelon_auth::OsSecretBackend>(std::string(kavelon_auth::SECRET_SERVICE));
}

DesktopAuth::DesktopAuth(kavelon_auth::ClientCredentials credentials, SecretBackendFactory secrets,
                         kavelon_auth::login::WorkerSetup setup)
    : credentials_(std::move(credentials)), secrets_(std::move(secrets)), setup_(std::move(setup)),
      device_id_(stored_or_new_device_id(*secrets_())) {}

kavelon_domain::AuthSession DesktopAuth::restore() {
    return kavelon_auth::login::spawn_restore(secrets_(), credentials_, setup_);
}

kavelon_domain::AuthSession DesktopAuth::start_login() {
    // Only the device-code request carries the device id and name; without a client secret the
    // code login runs instead.
    if (!credentials_.client_secret) {
        return kavelon_auth::login::spawn_code_login(secrets_(), credentials_, setup_);
    }
    kavelon_auth::DeviceCodeRequest request{credentials_.client_id, device_id_, std::string(DEVICE_NAME),
                                            std::string(kavelon_auth::DISK_SCOPE)};
    return kavelon_auth::login::spawn_login(secrets_(), credentials_, std::move(request), setup_);
}

kavelon_domain::AuthSession DesktopAuth::start_logout() { return kavelon_auth::login::spawn_logout(secrets_()); }

}  // namespace kavelon_desktop
