/*
 * Builds requests through chained header calls and prints them for debugging without the
 * Authorization value or the body. Headers are appended with no search for an earlier one, so
 * repeated names are kept in order.
 */
#include <kavelon_http/request.hpp>

#include <kavelon_base/ascii.hpp>

namespace kavelon_http {

std::string_view wire_name(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Delete: return "DELETE";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new method is not handled.
    return "GET";
}

// Returns by value, so a chain begun on a temporary does not end in a dangling reference.
HttpRequest HttpRequest::header(std::string_view name, std::string value) && {
    headers.emplace_back(std::string(name), std::move(value));
    return std::move(*this);
}

HttpRequest& HttpRequest::header(std::string_view name, std::string value) & {
    headers.emplace_back(std::string(name), std::move(value));
    return *this;
}

std::string HttpRequest::debug_string() const {
    std::string out = fmt::format("HttpRequest {{ method: {}, url: {:?}, headers: [", wire_name(method), url);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto& [name, value] = headers[i];
        // Letter case is ignored, so "AUTHORIZATION" is hidden too. Other headers and the url are
        // printed in full.
        const bool secret = kavelon_base::ascii_iequals(name, "authorization");
        out += fmt::format("{}({:?}, {})", i == 0 ? "" : ", ", name,
                           secret ? std::string("<redacted>") : fmt::format("{:?}", value));
    }
    out += "], body: ";
    out += body ? fmt::format("<redacted> ({} bytes)", body->size()) : std::string("none");
    out += " }";
    return out;
}

}  // namespace kavelon_http
