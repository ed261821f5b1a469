#pragma once
// Runs a program against a real Secret Service that only it can see: a
// private session bus with gnome-keyring unlocked on it, HOME and
// XDG_RUNTIME_DIR in a temporary folder. The user's keyring is never
// touched, and nothing of the session outlives the caller.

#include <string>
#include <vector>

namespace kavelon_auth_testing {

// Set in the environment of a program started by the two runners below.
inline constexpr const char* PRIVATE_KEYRING_VARIABLE = "KAVELON_PRIVATE_KEYRING";

// "1" inside a private keyring session, "no-bus" inside a process without
// a session bus, else nothing.
[[nodiscard]] std::string private_keyring_mode();

// The exit status of `argv` run inside the private session (128 + the
// signal when it was killed); -1 when the session or it could not start.
[[nodiscard]] int run_in_private_keyring(const std::vector<std::string>& argv);

// The exit status of `argv` run with a session bus address that leads
// nowhere.
[[nodiscard]] int run_without_session_bus(const std::vector<std::string>& argv);

// This test program with a filter that selects one test: the way a case
// re-runs itself inside one of the sessions above.
[[nodiscard]] std::vector<std::string> self_with_filter(const std::string& gtest_filter);

}  // namespace kavelon_auth_testing
