#pragma once
// A request as a plain value, moved into a transport. Headers go out in
// list order, repeats included, unchanged; a name or value that is not valid
// on the wire is refused when the request is sent, not here.

#include <kavelon_http/byte_stream.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelon_http {

enum class HttpMethod : std::uint8_t { Get, Post, Put, Delete };

// "GET", "POST", "PUT", "DELETE".
[[nodiscard]] std::string_view wire_name(HttpMethod method);
// All but POST, which the retry never repeats.
[[nodiscard]] constexpr bool is_idempotent(HttpMethod method) { return method != HttpMethod::Post; }

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;  // absolute; not parsed or checked at this layer
    Headers headers;
    std::optional<Bytes> body;  // absent: no body; empty: an empty body
    // A stop requested here ends the exchange at once, as a failure: a caller
    // that has given up on the answer frees its connection without waiting
    // for the transport's own time-outs. Transports that cannot stop ignore it.
    std::stop_token stop;

    HttpRequest() = default;
    HttpRequest(HttpMethod method, std::string url) : method(method), url(std::move(url)) {}

    // Appends (name, value); no check, no replacement of an earlier pair.
    HttpRequest header(std::string_view name, std::string value) &&;
    HttpRequest& header(std::string_view name, std::string value) &;

    // The one printable form: Authorization values and the body print as
    // "<redacted>", since they carry tokens, client secrets and verifiers.
    [[nodiscard]] std::string debug_string() const;

    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

}  // namespace kavelon_http

template <>
struct fmt::formatter<kavelon_http::HttpRequest> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const kavelon_http::HttpRequest& request, FormatContext& ctx) const {
        const std::string text = request.debug_string();
        return fmt::formatter<std::string_view>::format(std::string_view(text), ctx);
    }
};
