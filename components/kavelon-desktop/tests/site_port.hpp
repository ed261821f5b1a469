#pragma once
// The site address compiled into test builds, shared by every window test
// that talks to a fake site.

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "kavelon_http_testing/loopback_server.hpp"

namespace kavelon_test {

// The port of the compiled-in site address when it is plain http on loopback.
inline std::optional<std::uint16_t> loopback_site_port() {
    constexpr std::string_view address = KAVELON_SITE_ADDRESS;
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!address.starts_with(prefix)) return std::nullopt;
    std::uint16_t port = 0;
    const auto rest = address.substr(prefix.size());
    if (std::from_chars(rest.data(), rest.data() + rest.size(), port).ec != std::errc()) return std::nullopt;
    return port;
}

// A fake site on that one port; waits while another test holds it.
inline std::unique_ptr<kavelon_http_testing::LoopbackServer> fake_site_on(std::uint16_t port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            return std::make_unique<kavelon_http_testing::LoopbackServer>(kavelon_http_testing::Listener::Http, port);
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    return nullptr;
}

}  // namespace kavelon_test
