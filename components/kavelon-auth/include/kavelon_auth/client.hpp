#pragma once
// The OAuth client: sends one form to one provider endpoint and hands back
// the raw answer of any status. Forms and answers are built and read by the
// protocol functions, not here. Blocking: worker threads only.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "kavelon_auth/error.hpp"
#include "kavelon_http/transport.hpp"

namespace kavelon_auth {

class YandexOAuth {
public:
    explicit YandexOAuth(std::shared_ptr<const kavelon_http::HttpTransport> transport)
        : transport_(std::move(transport)) {}

    // POST with "Content-Type" then "Accept" of its own; no retry, the
    // transport's time-outs. A transport failure is AuthError::Network.
    [[nodiscard]] std::expected<kavelon_http::HttpResponse, AuthError> post_form(std::string_view url,
                                                                               std::string form) const;

private:
    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
};

}  // namespace kavelon_auth
