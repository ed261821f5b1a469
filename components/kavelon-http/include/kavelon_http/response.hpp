#pragma once
// Answers as plain values. Any status, 3xx to 5xx included, is an answer,
// never a transport error. Header names are always lower case, so a lookup
// with an ASCII name in any case finds them.

#include <kavelon_http/byte_stream.hpp>
#include <kavelon_http/request.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelon_http {

// The value of the first pair whose name equals `name` lower-cased (A to Z
// only), compared byte for byte.
[[nodiscard]] std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct HttpResponse {
    std::uint16_t status = 0;
    Headers headers;
    Bytes body;

    HttpResponse() = default;
    // Lower-cases every header name, keeping values and order.
    HttpResponse(std::uint16_t status, Headers headers, Bytes body);

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
        return find_header(headers, name);
    }
    [[nodiscard]] bool is_success() const { return status >= 200 && status <= 299; }
    // The body as text for the readers of the answer; not checked as UTF-8.
    [[nodiscard]] std::string_view text() const {
        return {reinterpret_cast<const char*>(body.data()), body.size()};
    }
    // The address of a long operation's status from the first Link header
    // (the link whose rel is "monitor"); not validated here.
    [[nodiscard]] std::optional<std::string> monitor_url() const;

    friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

struct StreamingResponse {
    std::uint16_t status = 0;
    Headers headers;
    ByteStream body;

    StreamingResponse() = default;
    StreamingResponse(std::uint16_t status, Headers headers, ByteStream body);

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
        return find_header(headers, name);
    }
};

// Turns the client's header lines, in arrival order, into the response's
// list: grouped by name in order of first appearance, the values of a name
// in arrival order; a value with a byte outside visible ASCII and tab
// becomes "" and keeps its place.
[[nodiscard]] Headers collect_headers(const std::vector<std::pair<std::string, std::string>>& arrived);

}  // namespace kavelon_http
