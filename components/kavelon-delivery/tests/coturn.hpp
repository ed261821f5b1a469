#pragma once
// A real TURN relay for the tests: coturn's turnserver on 127.0.0.1 inside
// the test's private namespace, with its own realm, one user, and its
// database and log in a temporary folder; stopped by PID.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kavelon_delivery::testing {

class Coturn {
public:
    // The password holds characters that must be escaped in a TURN URI.
    static constexpr const char* kUser = "tester";
    static constexpr const char* kPassword = "p%ss@w0rd";
    static constexpr int kPort = 3478;

    Coturn() {
        char pattern[] = "/tmp/kavelon-coturn-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        const std::string user = std::string("--user=") + kUser + ":" + kPassword;
        std::vector<std::string> args = {"turnserver", "-n", "--listening-ip=127.0.0.1",
                                         "--listening-port=" + std::to_string(kPort), "--relay-ip=127.0.0.1",
                                         "--realm=kavelon.test", user, "--lt-cred-mech", "--no-tls", "--no-dtls",
                                         "--no-cli", "--allow-loopback-peers", "--no-stdout-log",
                                         "--userdb=" + (dir_ / "turndb").string(),
                                         "--log-file=" + (dir_ / "turn.log").string(),
                                         "--pidfile=" + (dir_ / "turn.pid").string(), "--min-port=49160",
                                         "--max-port=49200"};
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("turnserver", argv.data());
            ::_exit(127);
        }
        // It answers within a moment; give it time to open its listener.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    ~Coturn() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    Coturn(const Coturn&) = delete;
    Coturn& operator=(const Coturn&) = delete;

    [[nodiscard]] bool running() const {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    [[nodiscard]] std::string url() const { return "turn:127.0.0.1:" + std::to_string(kPort); }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

}  // namespace kavelon_delivery::testing
