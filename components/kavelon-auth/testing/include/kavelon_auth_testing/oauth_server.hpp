#pragma once
// The OAuth fake on a loopback server, and a transport that sends the
// provider's shipped address there.

#include <memory>

#include "kavelon_auth_testing/oauth_fake.hpp"
#include "kavelon_http_testing/loopback_server.hpp"
#include "kavelon_http_testing/routing_transport.hpp"

namespace kavelon_auth_testing {

class OAuthServer {
public:
    explicit OAuthServer(kavelon_auth::ClientCredentials registration);

    OAuthFake fake;
    kavelon_http_testing::LoopbackServer server;

    // A RoutingTransport of its own to this server.
    [[nodiscard]] std::shared_ptr<const kavelon_http::HttpTransport> transport() const;
};

}  // namespace kavelon_auth_testing
