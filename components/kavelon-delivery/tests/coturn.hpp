#pragma once
// A real TURN relay for the tests: coturn's turnserver on 127.0.0.1 inside
// the test's private namespace, with its own realm, one user, and its
// database and log in a temporary folder; stopped with the object and
// never outliving the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "kavelon_base_testing/child_process.hpp"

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
        server_ = std::make_unique<kavelon_base_testing::ChildProcess>(kavelon_base_testing::ChildSetup{
            .argv = {"turnserver", "-n", "--listening-ip=127.0.0.1", "--listening-port=" + std::to_string(kPort),
                     "--relay-ip=127.0.0.1", "--realm=kavelon.test", user, "--lt-cred-mech", "--no-tls", "--no-dtls",
                     "--no-cli", "--allow-loopback-peers", "--no-stdout-log", "--userdb=" + (dir_ / "turndb").string(),
                     "--log-file=" + (dir_ / "turn.log").string(), "--pidfile=" + (dir_ / "turn.pid").string(),
                     "--min-port=49160", "--max-port=49200"}});
        await_listener();
    }
    ~Coturn() {
        if (server_) (void)server_->stop(SIGTERM, std::chrono::seconds(30));
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    Coturn(const Coturn&) = delete;
    Coturn& operator=(const Coturn&) = delete;

    [[nodiscard]] bool running() const { return server_ && server_->running(); }
    [[nodiscard]] std::string url() const { return "turn:127.0.0.1:" + std::to_string(kPort); }

    // The relay's own log, for a failure's message.
    [[nodiscard]] std::string log() const {
        std::ifstream in(dir_ / "turn.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // Until the relay answers a STUN binding request on UDP and takes TCP
    // connections, or it ended. A TCP listener alone is not enough: under
    // load its relay threads may come later, and an allocation sent before
    // them is lost without a retry.
    void await_listener() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (running() && std::chrono::steady_clock::now() < deadline && !(answers_binding() && accepts_tcp())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static sockaddr_in address() {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return to;
    }
    static bool accepts_tcp() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = address();
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }
    static bool answers_binding() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // Binding request: type, length 0, magic cookie, transaction id.
        const std::array<std::uint8_t, 20> request = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42, 'k', 'a',
                                                      'v', 'e', 'l', 'o', 'n', '-', 'p', 'r', 'o', 'b'};
        const sockaddr_in to = address();
        std::array<std::uint8_t, 512> reply{};
        ssize_t got = -1;
        if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(request.size())) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 200) == 1) got = ::recv(fd, reply.data(), reply.size(), 0);
        }
        ::close(fd);
        return got >= 20 && reply[0] == 0x01 && reply[1] == 0x01 &&
               std::equal(request.begin() + 8, request.end(), reply.begin() + 8);
    }

    std::filesystem::path dir_;
    std::unique_ptr<kavelon_base_testing::ChildProcess> server_;
};

}  // namespace kavelon_delivery::testing
