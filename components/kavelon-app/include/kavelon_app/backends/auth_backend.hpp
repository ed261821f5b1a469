#pragma once
// Yandex sign-in as the application sees it. Every operation starts a
// worker and returns its session at once; the worker reports through it.
// UI thread.

#include "kavelon_domain/auth_event.hpp"

namespace kavelon_app {

class AuthBackend {
public:
    virtual ~AuthBackend() = default;
    // The saved token, checked and refreshed silently.
    virtual kavelon_domain::AuthSession restore() = 0;
    // An interactive sign-in (device code with a client secret, else a code
    // typed by the user).
    virtual kavelon_domain::AuthSession start_login() = 0;
    virtual kavelon_domain::AuthSession start_logout() = 0;
};

}  // namespace kavelon_app
