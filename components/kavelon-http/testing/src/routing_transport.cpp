#include <kavelon_http_testing/routing_transport.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>

namespace kavelon_http_testing {

using kavelon_http::ByteStream;
using kavelon_http::HttpRequest;
using kavelon_http::HttpResponse;
using kavelon_http::StreamingResponse;
using kavelon_http::TransportError;

std::vector<Route> standard_routes() {
    return {
        {std::string(DISK_API_ORIGIN), "/disk"},
        {std::string(OAUTH_ORIGIN), "/oauth"},
        {"https://dl.fake.test", "/dl"},
        {"https://dl2.fake.test", "/dl2"},
        {"https://up.fake.test", "/up"},
    };
}

namespace {
std::shared_ptr<const kavelon_http::HttpTransport> network(kavelon_http::TransportSettings settings) {
    auto transport = kavelon_http::NetworkTransport::create(settings);
    // Called from a constructor's initializer list, where an error can't be returned, so it is
    // thrown.
    if (!transport) throw std::runtime_error(transport.error().message);
    return *transport;
}
}  // namespace

RoutingTransport::RoutingTransport(std::uint16_t port, std::vector<Route> routes,
                                   kavelon_http::TransportSettings settings)
    : RoutingTransport(port, std::move(routes), network(settings)) {}

RoutingTransport::RoutingTransport(std::uint16_t port, std::vector<Route> routes,
                                   std::shared_ptr<const kavelon_http::HttpTransport> inner)
    : port_(port), routes_(std::move(routes)), inner_(std::move(inner)) {}

std::optional<std::string> RoutingTransport::rewrite(std::string_view url) const {
    // The first matching route wins, so order matters if two origins overlap.
    for (const auto& route : routes_) {
        if (!url.starts_with(route.origin)) continue;
        const auto rest = url.substr(route.origin.size());
        // "https://dl.fake.test.evil" is another host.
        if (!rest.empty() && rest.front() != '/' && rest.front() != '?') continue;
        return fmt::format("http://127.0.0.1:{}{}{}", port_, route.prefix, rest);
    }
    // Marks the test as failed but does not stop it, so the caller still needs the nullopt.
    ADD_FAILURE() << "request to an unrouted address: " << url;
    return std::nullopt;
}

// A returned value is the error; nullopt means that the URL was replaced. On an error the request
// is left unchanged.
std::optional<TransportError> RoutingTransport::reroute(HttpRequest& request) const {
    auto target = rewrite(request.url);
    if (!target) return TransportError{"unrouted address"};
    request.url = std::move(*target);
    return std::nullopt;
}

std::expected<HttpResponse, TransportError> RoutingTransport::send(HttpRequest request) const {
    if (auto error = reroute(request)) return std::unexpected(std::move(*error));
    return inner_->send(std::move(request));
}

std::expected<StreamingResponse, TransportError> RoutingTransport::send_stream(HttpRequest request) const {
    if (auto error = reroute(request)) return std::unexpected(std::move(*error));
    return inner_->send_stream(std::move(request));
}

std::expected<HttpResponse, TransportError> RoutingTransport::send_body_stream(HttpRequest request,
                                                                               ByteStream body) const {
    if (auto error = reroute(request)) return std::unexpected(std::move(*error));
    return inner_->send_body_stream(std::move(request), std::move(body));
}

}  // namespace kavelon_http_testing
