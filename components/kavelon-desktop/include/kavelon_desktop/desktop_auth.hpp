#pragma once
// Yandex sign-in of the desktop program: the OAuth registration and this
// installation's device id, and the choice of flow (device code with a
// client secret, a typed code with a proof key without). Keeps nothing
// about the workers it starts.

#include <functional>
#include <memory>
#include <string>

#include "kavelon_app/backends/auth_backend.hpp"
#include "kavelon_auth/protocol.hpp"
#include "kavelon_auth/store.hpp"
#include "kavelon_auth/workers.hpp"

namespace kavelon_desktop {

// A secret store for one worker; the desktop's Secret Service in the program.
using SecretBackendFactory = std::function<std::shared_ptr<kavelon_auth::SecretBackend>()>;
[[nodiscard]] std::shared_ptr<kavelon_auth::SecretBackend> os_secret_backend();

inline constexpr std::string_view DEVICE_NAME = "Kavelon desktop";

class DesktopAuth final : public kavelon_app::AuthBackend {
public:
    // Reads the device id, or makes one and stores it when there is none (a
    // failing store gives a new id for this run and is not reported). Never
    // fails. Blocks on the secret store: called once at start.
    explicit DesktopAuth(kavelon_auth::ClientCredentials credentials, SecretBackendFactory secrets = os_secret_backend,
                         kavelon_auth::login::WorkerSetup setup = kavelon_auth::login::WorkerSetup::production());

    kavelon_domain::AuthSession restore() override;
    kavelon_domain::AuthSession start_login() override;
    kavelon_domain::AuthSession start_logout() override;

    [[nodiscard]] const std::string& device_id() const { return device_id_; }

private:
    kavelon_auth::ClientCredentials credentials_;
    SecretBackendFactory secrets_;
    kavelon_auth::login::WorkerSetup setup_;
    std::string device_id_;
};

}  // namespace kavelon_desktop
