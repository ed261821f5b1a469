#pragma once
// Sends the product's own https addresses to a loopback server: each origin
// maps to a path prefix there, so clients keep their shipped addresses and
// link checks. An address no route covers fails the running test.

#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavelon_http_testing {

struct Route {
    std::string origin;  // "https://host" (scheme and host, no slash)
    std::string prefix;  // "/disk": where it lands on the loopback server
};

// The Disk API, the OAuth provider and the fake media hosts.
inline constexpr std::string_view DISK_API_ORIGIN = "https://cloud-api.yandex.net";
inline constexpr std::string_view OAUTH_ORIGIN = "https://oauth.yandex.ru";
[[nodiscard]] std::vector<Route> standard_routes();  // + dl, dl2, up.fake.test

class RoutingTransport final : public kavelon_http::HttpTransport {
public:
    // Forwards to a NetworkTransport of its own.
    RoutingTransport(std::uint16_t port, std::vector<Route> routes = standard_routes(),
                     kavelon_http::TransportSettings settings = {});
    RoutingTransport(std::uint16_t port, std::vector<Route> routes,
                     std::shared_ptr<const kavelon_http::HttpTransport> inner);

    // The loopback address for `url`, or nothing (and a test failure).
    [[nodiscard]] std::optional<std::string> rewrite(std::string_view url) const;

    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override;
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest request) const override;
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send_body_stream(
        kavelon_http::HttpRequest request, kavelon_http::ByteStream body) const override;

private:
    std::optional<kavelon_http::TransportError> reroute(kavelon_http::HttpRequest& request) const;

    std::uint16_t port_;
    std::vector<Route> routes_;
    std::shared_ptr<const kavelon_http::HttpTransport> inner_;
};

}  // namespace kavelon_http_testing
