#pragma once
// The OAuth client of the program: configured by the environment or by
// files beside the executable. The secret is never logged or shown.

#include <filesystem>
#include <optional>
#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_auth/protocol.hpp"

namespace kavelon_desktop {

using kavelon_auth::ClientCredentials;

inline constexpr const char* CLIENT_ID_VARIABLE = "KAVELON_CLIENT_ID";
inline constexpr const char* CLIENT_SECRET_VARIABLE = "KAVELON_CLIENT_SECRET";
inline constexpr const char* CLIENT_ID_FILE = "kavelon-client-id.txt";
inline constexpr const char* CLIENT_SECRET_FILE = "kavelon-client-secret.txt";

// The variable's trimmed value when it is not blank, else the file's
// trimmed content in `folder` when that is readable UTF-8 and not blank.
[[nodiscard]] std::optional<std::string> read_client_value(const kavelon_app::Environment& env, const char* variable,
                                                           const std::optional<std::filesystem::path>& folder,
                                                           const char* file);

// Nothing without a client id; a secret alone is not used.
[[nodiscard]] std::optional<ClientCredentials> read_client_credentials(
    const kavelon_app::Environment& env, const std::optional<std::filesystem::path>& executable_folder);

// The folder of the running executable, when the system tells it.
[[nodiscard]] std::optional<std::filesystem::path> executable_folder();

}  // namespace kavelon_desktop
