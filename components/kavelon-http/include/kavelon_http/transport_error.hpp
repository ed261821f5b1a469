#pragma once
// The one failure of every transport call. Its message never holds any part
// of the request's address: signed links and public keys would reach the log.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "kavelon_i18n/message.hpp"

namespace kavelon_http {

struct TransportError {
    std::string message;

    // What the user reads: the message said in the calling thread's
    // language when it is one of the transport's own texts, else the
    // message as it is. `message` itself stays as written, for the log.
    [[nodiscard]] std::string display_text() const;
    // The same kept as keys and values, said when it is read.
    [[nodiscard]] i18n::Message said() const;
    // TransportError { message: "…" }, the message quoted and escaped.
    [[nodiscard]] std::string debug_string() const;

    friend bool operator==(const TransportError&, const TransportError&) = default;
};

}  // namespace kavelon_http

template <>
struct fmt::formatter<kavelon_http::TransportError> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const kavelon_http::TransportError& error, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(error.message), ctx);
    }
};
