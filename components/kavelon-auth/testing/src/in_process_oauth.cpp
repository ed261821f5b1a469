/*
 * Hands a request for the provider's address to the fake as a direct call on the caller's thread
 * and wraps the answer as an HTTP response. Streaming requests fail whatever their address.
 */
#include "kavelon_auth_testing/in_process_oauth.hpp"

namespace kavelon_auth_testing {

using kavelon_http::HttpResponse;
using kavelon_http::TransportError;

std::expected<HttpResponse, TransportError> InProcessOAuthTransport::send(kavelon_http::HttpRequest request) const {
    const std::string_view base = kavelon_auth::OAUTH_BASE_URL;
    // The slash after the base keeps out longer hosts or ports that merely begin with the same
    // text. The size test comes first so the index stays in range.
    if (!request.url.starts_with(base) || request.url.size() == base.size() || request.url[base.size()] != '/') {
        return std::unexpected(TransportError{"error sending request"});
    }
    const std::string body = request.body ? std::string(request.body->begin(), request.body->end()) : std::string();
    // Cutting off the base leaves the path with its leading slash, the form in which the fake
    // compares routes.
    const FakeAnswer answer =
        fake_.handle(kavelon_http::wire_name(request.method), std::string_view(request.url).substr(base.size()),
                     request.headers, body);
    return HttpResponse(answer.status, {{"content-type", "application/json"}},
                        kavelon_http::Bytes(answer.body.begin(), answer.body.end()));
}

std::expected<kavelon_http::StreamingResponse, TransportError> InProcessOAuthTransport::send_stream(
    kavelon_http::HttpRequest) const {
    return std::unexpected(TransportError{"error sending request"});
}

}  // namespace kavelon_auth_testing
