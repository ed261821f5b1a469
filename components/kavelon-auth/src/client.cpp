/*
 * Posts an already encoded form and hands back the answer whatever its HTTP status, so callers
 * must read the status and body themselves; only a transport failure becomes an AuthError, of the
 * network kind.
 */
#include "kavelon_auth/client.hpp"

namespace kavelon_auth {

std::expected<kavelon_http::HttpResponse, AuthError> YandexOAuth::post_form(std::string_view url,
                                                                           std::string form) const {
    kavelon_http::HttpRequest request(kavelon_http::HttpMethod::Post, std::string(url));
    request.header("Content-Type", "application/x-www-form-urlencoded");
    request.header("Accept", "application/json");
    request.body.emplace(form.begin(), form.end());
    auto response = transport_->send(std::move(request));
    if (!response) return std::unexpected(AuthError::network(response.error().said()));
    return std::move(*response);
}

}  // namespace kavelon_auth
