#pragma once
// The one interface every network client talks through. Calls block: make
// them from worker threads, never the UI thread. One transport is shared by
// concurrent callers, so every operation is const and thread-safe.

#include <kavelon_http/byte_stream.hpp>
#include <kavelon_http/request.hpp>
#include <kavelon_http/response.hpp>
#include <kavelon_http/transport_error.hpp>

#include <expected>
#include <memory>

namespace kavelon_http {

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // The whole answer, body buffered. Redirects are never followed.
    virtual std::expected<HttpResponse, TransportError> send(HttpRequest request) const = 0;
    // Returns once the head has arrived; the body is pulled from the stream.
    virtual std::expected<StreamingResponse, TransportError> send_stream(HttpRequest request) const = 0;
    // Sends `body` in place of any buffered body. The default pulls it whole
    // into the request and calls send (an error item is the result);
    // transports that upload large bodies stream it instead.
    virtual std::expected<HttpResponse, TransportError> send_body_stream(HttpRequest request,
                                                                         ByteStream body) const;
};

// A shared handle acting as a transport: forwards every call unchanged.
class SharedTransport final : public HttpTransport {
public:
    explicit SharedTransport(std::shared_ptr<const HttpTransport> inner) : inner_(std::move(inner)) {}

    std::expected<HttpResponse, TransportError> send(HttpRequest request) const override {
        return inner_->send(std::move(request));
    }
    std::expected<StreamingResponse, TransportError> send_stream(HttpRequest request) const override {
        return inner_->send_stream(std::move(request));
    }
    std::expected<HttpResponse, TransportError> send_body_stream(HttpRequest request,
                                                                 ByteStream body) const override {
        return inner_->send_body_stream(std::move(request), std::move(body));
    }

private:
    std::shared_ptr<const HttpTransport> inner_;
};

}  // namespace kavelon_http
