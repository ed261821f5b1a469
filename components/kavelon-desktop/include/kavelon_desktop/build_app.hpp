#pragma once
// Start-up wiring: which desktop backend stands behind which interface of
// the application. Never fails: what cannot be built is left out and the
// application shows the consequences.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_desktop/client_credentials.hpp"
#include "kavelon_desktop/desktop_auth.hpp"
#include "kavelon_desktop/file_dialogs.hpp"

namespace kavelon_desktop {

// What the wiring reads from outside, so tests can give their own.
struct StartupInputs {
    std::span<const std::string> args;  // with the program name
    kavelon_app::Environment env;
    std::optional<std::filesystem::path> data_dir;
    std::optional<std::filesystem::path> executable_folder;
    std::shared_ptr<FileDialogs> file_dialogs;
    // The secret store of sign-in; opened only with a client id. None: no
    // sign-in (tests that must not reach the user's keyring).
    SecretBackendFactory secrets = nullptr;
};

// The inputs of the running process.
[[nodiscard]] StartupInputs process_startup_inputs(std::span<const std::string> args);

// The first "--demo" or "--demo=" argument decides: the rest after "=" (even
// empty), else the next argument; none when it is the last.
[[nodiscard]] std::optional<std::filesystem::path> demo_folder(std::span<const std::string> args);

struct BuiltApp {
    std::unique_ptr<kavelon_app::KavelonApp> app;
    // Kept for the sign-in and Disk backends.
    std::optional<ClientCredentials> credentials;
};

[[nodiscard]] BuiltApp build_app(const StartupInputs& inputs);

}  // namespace kavelon_desktop
