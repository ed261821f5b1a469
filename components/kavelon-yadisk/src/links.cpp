/*
 * Turns the paths and links the service sends as text into values the client may use, or into an
 * invalid-response error. Paths go through RemotePath::parse, whose message is carried over into
 * that error. Links are split by libcurl into lower-cased parts and must then pass one shared
 * https check; an operation link must also point at the API host and its operations path. A file
 * link comes back as it was given, while an operation link is rebuilt from the parts that were
 * checked.
 */
#include <curl/curl.h>

#include <memory>
#include <optional>

#include "kavelon_base/ascii.hpp"
#include "kavelon_domain/domain_error.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_yadisk/api.hpp"

namespace kavelon_yadisk::api {
namespace {

// The closing slash is part of the prefix, so "/v1/disk/operations/7" passes and
// "/v1/disk/operations" does not.
constexpr std::string_view kOperationsPath = "/v1/disk/operations/";

RepositoryError refused(i18n::Key why) { return RepositoryError::invalid_response(std::string(i18n::tr(why))); }

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The parts of an absolute URL that the checks look at.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
};

// Copies one component out of the handle and frees libcurl's own buffer with curl_free. A
// component that is absent and one that can't be read both give nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

std::optional<UrlParts> parse_absolute(std::string_view text) {
    // The parser drops an empty fragment, and a "#" anywhere starts one.
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    // libcurl wants a null-terminated string, which a string_view does not promise.
    const std::string owned(text);
    // Unknown schemes are let through here, so plain_https is what turns them down by name.
    if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    if (!scheme) return std::nullopt;
    parts.scheme = kavelon_base::ascii_lower(*scheme);
    // A URL without a host still parses; the empty string makes plain_https refuse it later.
    parts.host = host ? kavelon_base::ascii_lower(*host) : std::string();
    parts.user = part(url.get(), CURLUPART_USER);
    parts.password = part(url.get(), CURLUPART_PASSWORD);
    parts.port = part(url.get(), CURLUPART_PORT);
    parts.path = part(url.get(), CURLUPART_PATH).value_or("/");
    parts.query = part(url.get(), CURLUPART_QUERY);
    return parts;
}

// Empty user info counts as none, whether libcurl reports it as missing or as an empty string.
bool has_user_info(const UrlParts& parts) {
    return (parts.user && !parts.user->empty()) || (parts.password && !parts.password->empty());
}

// An explicit 443 on https is the default port and counts as none.
bool other_port(const UrlParts& parts) { return parts.port && *parts.port != "443"; }

bool plain_https(std::string_view text, const std::optional<UrlParts>& parts) {
    return parts && parts->scheme == "https" && !parts->host.empty() && !has_user_info(*parts) &&
           !other_port(*parts) && text.find('#') == std::string_view::npos;
}

}  // namespace

std::expected<RemotePath, RepositoryError> to_remote_path(std::string_view text) {
    // "disk:/a.jpg" becomes "/a.jpg". Text without the prefix goes to the parser unchanged.
    if (text.starts_with("disk:")) text.remove_prefix(5);
    auto parsed = RemotePath::parse(text);
    if (!parsed) return std::unexpected(RepositoryError::invalid_response(parsed.error().message()));
    return std::move(*parsed);
}

std::expected<RemotePath, RepositoryError> join_path(const RemotePath& folder, std::string_view name) {
    // The root starts from an empty string so that the slash added next is not doubled: the root
    // and "a.jpg" give "/a.jpg", "/P" and "a.jpg" give "/P/a.jpg".
    std::string candidate = folder.is_root() ? std::string() : folder.text();
    candidate.push_back('/');
    candidate += name;
    auto parsed = RemotePath::parse(candidate);
    if (!parsed) return std::unexpected(RepositoryError::invalid_response(parsed.error().message()));
    return std::move(*parsed);
}

std::expected<std::string, RepositoryError> checked_link(std::string_view href) {
    if (!plain_https(href, parse_absolute(href))) {
        return std::unexpected(refused(i18n::keys::the_file_link_does_not_lead_to_a_secure));
    }
    return std::string(href);
}

std::expected<std::string, RepositoryError> operation_url(std::string_view link) {
    const auto parts = parse_absolute(link);
    // plain_https must come first: it fails on empty parts, which keeps the dereferences after it
    // from running.
    if (!plain_https(link, parts) || parts->host != kApiHost || !parts->path.starts_with(kOperationsPath)) {
        return std::unexpected(refused(i18n::keys::the_operation_link_does_not_lead_to_the_api));
    }
    // The result has a lower-case host, no port and no user info; the path and query are taken as
    // parsed.
    std::string normalised = "https://";
    normalised += parts->host;
    normalised += parts->path;
    if (parts->query) {
        normalised.push_back('?');
        normalised += *parts->query;
    }
    return normalised;
}

}  // namespace kavelon_yadisk::api
