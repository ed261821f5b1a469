/*
 * Sends a streamed body through the plain send by first gathering it whole in memory, which grows
 * with the stream.
 */
#include <kavelon_http/transport.hpp>

namespace kavelon_http {

std::expected<HttpResponse, TransportError> HttpTransport::send_body_stream(HttpRequest request,
                                                                            ByteStream body) const {
    Bytes whole;
    while (auto item = body.next()) {
        // A failed chunk ends the call before anything is sent, so the server never gets a partial
        // body.
        if (!*item) return std::unexpected(std::move(item->error()));
        whole.insert(whole.end(), (*item)->begin(), (*item)->end());
    }
    request.body = std::move(whole);
    return send(std::move(request));
}

}  // namespace kavelon_http
