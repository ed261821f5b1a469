#pragma once
// Serves the provider's address from an OAuthFake inside the process, with
// no socket; any other address fails like a closed port.

#include "kavelon_auth_testing/oauth_fake.hpp"
#include "kavelon_http/transport.hpp"

namespace kavelon_auth_testing {

class InProcessOAuthTransport final : public kavelon_http::HttpTransport {
public:
    explicit InProcessOAuthTransport(OAuthFake& fake) : fake_(fake) {}

    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override;
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest request) const override;

private:
    OAuthFake& fake_;
};

}  // namespace kavelon_auth_testing
