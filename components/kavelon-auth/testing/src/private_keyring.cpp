#include "kavelon_auth_testing/private_keyring.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base_testing/child_process.hpp"

extern char** environ;

namespace kavelon_auth_testing {
namespace {

using kavelon_base_testing::ChildProcess;
using kavelon_base_testing::ChildSetup;
using Env = std::map<std::string, std::string>;

// The ceiling of a start-up step: reached only when it never completes.
constexpr std::chrono::minutes START_PATIENCE{2};
// Only protects a keyring that is deleted with the folder.
constexpr std::string_view PASSWORD = "kavelon-test";

Env current_environment() {
    Env env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto eq = text.find('=');
        if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return env;
}

std::vector<std::string> texts(const Env& env) {
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// The exit status of the program, however long it runs.
int run(const std::vector<std::string>& argv, const Env& env) {
    ChildProcess program(ChildSetup{.argv = argv, .env = texts(env)});
    if (!program.started()) return -1;
    return program.wait_for(std::chrono::hours(24)).value_or(-1);
}

// The first line the child writes to `fd`, within the start-up ceiling.
std::string first_line(int fd) {
    std::string line;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::milliseconds(START_PATIENCE).count());
    while (::poll(&ready, 1, ms) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return c == '\n' ? line : std::string();
}

// A session bus of its own; its address once it listens, empty otherwise.
std::string start_bus(std::unique_ptr<ChildProcess>& bus, const Env& env) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    bus = std::make_unique<ChildProcess>(ChildSetup{
        .argv = {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
        .env = texts(env),
        .pass_fds = {fds[1]}});
    ::close(fds[1]);
    std::string address = bus->started() ? first_line(fds[0]) : std::string();
    ::close(fds[0]);
    return address;
}

// The keyring on that bus, unlocked with the password on its input. It
// serves once its starter returns, and ends when the bus goes away.
bool start_keyring(const Env& env) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    (void)!::write(fds[1], PASSWORD.data(), PASSWORD.size());
    ::close(fds[1]);
    // What it prints is the environment of a desktop session: not needed.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildProcess starter(ChildSetup{.argv = {"gnome-keyring-daemon", "--unlock", "--components=secrets", "--daemonize"},
                                    .env = texts(env),
                                    .stdin_fd = fds[0],
                                    .stdout_fd = null});
    ::close(fds[0]);
    if (null >= 0) ::close(null);
    return starter.wait_for(START_PATIENCE) == 0;
}

Env private_home(const kavelon_base::TempDir& dir, const char* mode) {
    auto env = current_environment();
    const auto runtime = dir / "run";
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    env["HOME"] = (dir / "home").string();
    env["XDG_RUNTIME_DIR"] = runtime.string();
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
    Env env = private_home(dir, "1");
    std::unique_ptr<ChildProcess> bus;
    const std::string address = start_bus(bus, env);
    if (address.empty()) return -1;
    env["DBUS_SESSION_BUS_ADDRESS"] = address;
    if (!start_keyring(env)) return -1;
    return run(argv, env);
}

int run_without_session_bus(const std::vector<std::string>& argv) {
    const kavelon_base::TempDir dir("kavelon-nobus-");
    auto env = private_home(dir, "no-bus");
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (dir / "run" / "no-bus").string();
    return run(argv, env);
}

std::vector<std::string> self_with_filter(const std::string& gtest_filter) {
    return {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + gtest_filter};
}

}  // namespace kavelon_auth_testing
