#pragma once
// The production transport over libcurl: https with the system's trusted
// certificates, no redirects followed, a cap on buffered bodies, and error
// texts that never name the address. Build one per backend and share it.

#include <kavelon_http/transport.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

namespace kavelon_http {

inline constexpr std::string_view USER_AGENT = "kavelon/1.507.0";
inline constexpr std::uint64_t DEFAULT_MAX_BODY_BYTES = 8ULL * 1024 * 1024;
inline constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{std::chrono::seconds(10)};
inline constexpr std::chrono::milliseconds DEFAULT_TOTAL_TIMEOUT{std::chrono::seconds(30)};
inline constexpr std::chrono::milliseconds DEFAULT_STREAM_TIMEOUT{std::chrono::seconds(600)};

// Every transport in the product keeps the defaults; tests shorten them.
struct TransportSettings {
    std::chrono::milliseconds connect_timeout = DEFAULT_CONNECT_TIMEOUT;  // TLS handshake included
    std::chrono::milliseconds total_timeout = DEFAULT_TOTAL_TIMEOUT;      // a whole send
    std::chrono::milliseconds stream_timeout = DEFAULT_STREAM_TIMEOUT;    // send_stream, send_body_stream
    std::uint64_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;                // buffered bodies

    friend bool operator==(const TransportSettings&, const TransportSettings&) = default;
};

class NetworkTransport final : public HttpTransport {
public:
    struct Client;  // the configured libcurl state, shared by every call

    // The error's text is for the caller's own message.
    static std::expected<std::shared_ptr<NetworkTransport>, TransportError> create(
        TransportSettings settings = {});

    explicit NetworkTransport(std::shared_ptr<Client> client, TransportSettings settings);

    std::expected<HttpResponse, TransportError> send(HttpRequest request) const override;
    std::expected<StreamingResponse, TransportError> send_stream(HttpRequest request) const override;
    // With a Content-Length header the body goes out plain with that length
    // and a stream that yields fewer or more bytes fails; without one it is
    // sent chunked. Chunks are pulled as they go out, never held whole.
    std::expected<HttpResponse, TransportError> send_body_stream(HttpRequest request,
                                                                 ByteStream body) const override;

    [[nodiscard]] const TransportSettings& settings() const { return settings_; }

private:
    std::shared_ptr<Client> client_;
    TransportSettings settings_;
};

}  // namespace kavelon_http
