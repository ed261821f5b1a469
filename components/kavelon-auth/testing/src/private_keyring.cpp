#include "kavelon_auth_testing/private_keyring.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kavelon_base/temp_dir.hpp"

extern char** environ;

namespace kavelon_auth_testing {
namespace {

// Starts the keyring on the session's bus, then the program. The password
// only protects a keyring that is deleted with the folder.
constexpr const char* SESSION_SCRIPT =
    "printf %s kavelon-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null "
    "&& exec \"$@\"";

std::map<std::string, std::string> current_environment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto eq = text.find('=');
        if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return env;
}

int spawn_and_wait(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
    std::vector<char*> env_ptrs;
    for (auto& text : env_texts) env_ptrs.push_back(text.data());
    env_ptrs.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_ptrs;
    for (auto& arg : args) arg_ptrs.push_back(arg.data());
    arg_ptrs.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, arg_ptrs[0], nullptr, nullptr, arg_ptrs.data(), env_ptrs.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> private_home(const kavelon_base::TempDir& dir, const char* mode) {
    auto env = current_environment();
    const auto run = dir / "run";
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    env["HOME"] = (dir / "home").string();
    env["XDG_RUNTIME_DIR"] = run.string();
    env["XDG_DATA_HOME"] = (dir / "home" / "data").string();
    env["XDG_CONFIG_HOME"] = (dir / "home" / "config").string();
    env.erase("DISPLAY");
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    env.erase("GNOME_KEYRING_CONTROL");
    env[PRIVATE_KEYRING_VARIABLE] = mode;
    return env;
}

}  // namespace

std::string private_keyring_mode() {
    const char* value = std::getenv(PRIVATE_KEYRING_VARIABLE);
    return value != nullptr ? value : "";
}

int run_in_private_keyring(const std::vector<std::string>& argv) {
    const kavelon_base::TempDir dir("kavelon-keyring-");
    std::vector<std::string> command = {"dbus-run-session", "--", "sh", "-c", SESSION_SCRIPT, "sh"};
    command.insert(command.end(), argv.begin(), argv.end());
    return spawn_and_wait(command, private_home(dir, "1"));
}

int run_without_session_bus(const std::vector<std::string>& argv) {
    const kavelon_base::TempDir dir("kavelon-nobus-");
    auto env = private_home(dir, "no-bus");
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (dir / "run" / "no-bus").string();
    return spawn_and_wait(argv, env);
}

std::vector<std::string> self_with_filter(const std::string& gtest_filter) {
    return {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + gtest_filter};
}

}  // namespace kavelon_auth_testing
