/*
 * Validates the service address a user entered and works out which STUN and TURN servers an
 * internet transfer uses. Settings come from environment variables, from the ICE configuration
 * passed in, or, failing both, from the service address itself. The parsing helpers slice string
 * views, so host_of and after_last_at return views into the caller's text, which has to outlive
 * them. No state is kept between calls, and the environment is read anew each time.
 */
#include "kavelon_desktop/delivery/internet.hpp"

#include <cstdlib>

#include <kavelon_base/ascii.hpp>
#include <kavelon_base/unicode.hpp>
#include <kavelon_base/utf8.hpp>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop::internet {

namespace {

// Plain range tests keep the answer independent of the locale and defined for negative char
// values, which std::isalnum does not accept.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// After the first "://", up to the first '/', '?' or '#'.
std::string_view authority_of(std::string_view rest) { return rest.substr(0, rest.find_first_of("/?#")); }

std::string_view after_last_at(std::string_view authority) {
    const auto at = authority.rfind('@');
    return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// Userinfo is dropped first, so "localhost@other" yields "other" and cannot pass for a loopback
// host. Brackets are handled before the port: "[::1]:80" gives "::1", where cutting at the first
// colon would leave only "[".
std::string_view host_of(std::string_view authority) {
    std::string_view host = after_last_at(authority);
    if (host.starts_with('[')) {
        host.remove_prefix(1);
        return host.substr(0, host.find(']'));
    }
    return host.substr(0, host.find(':'));
}

// The host for the derived "stun:{host}:3478": no bracket handling here.
std::optional<std::string> stun_host(std::string_view address) {
    const auto scheme_end = address.find("://");
    std::string_view rest = scheme_end == std::string_view::npos ? address : address.substr(scheme_end + 3);
    std::string_view host = after_last_at(authority_of(rest));
    host = host.substr(0, host.find(':'));
    // A bracketed IPv6 host has been cut down to "[" by now, so it is refused here and no STUN
    // address is derived from it.
    if (host.empty() || !is_ascii_alnum(host.front())) return std::nullopt;
    for (const char c : host) {
        if (!is_ascii_alnum(c) && c != '-' && c != '.') return std::nullopt;
    }
    return std::string(host);
}

// A variable that is set but empty comes back as an empty string, not as none, so callers using
// value_or do not get their fallback for it.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !kavelon_base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

// None means the address is acceptable; otherwise the result is a translated message for the user.
// Plain http passes only for the three loopback spellings, since the token travels to this
// address.
std::optional<std::string> endpoint_problem(std::string_view address) {
    const std::string_view text = kavelon_base::trim_white_space(address);
    if (text.empty()) return std::string(i18n::tr(i18n::keys::enter_the_service_address));
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return std::string(i18n::tr(i18n::keys::the_service_address_must_start_with_https));
    const std::string_view scheme = text.substr(0, scheme_end);
    const std::string_view authority = authority_of(text.substr(scheme_end + 3));
    if (authority.empty()) return std::string(i18n::tr(i18n::keys::the_service_address_has_no_host_name));
    if (kavelon_base::ascii_iequals(scheme, "https")) return std::nullopt;
    if (kavelon_base::ascii_iequals(scheme, "http")) {
        const std::string host = kavelon_base::ascii_lower(host_of(authority));
        if (host == "localhost" || host == "127.0.0.1" || host == "::1") return std::nullopt;
    }
    return std::string(i18n::tr(i18n::keys::the_token_is_sent_over_https_only));
}

// Blank pieces are dropped: "a, ,b" gives "a" and "b". The loop admits start == size so that a
// trailing comma ends in one last empty piece, still a valid substr position.
std::vector<std::string> split_env(const char* name, std::string_view fallback) {
    const std::string value = env_text(name).value_or(std::string(fallback));
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        const auto comma = value.find(',', start);
        const auto piece = kavelon_base::trim_white_space(
            std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The relay is all or nothing: without URLs, a non-blank user and a credential, or if create
// refuses them, the result is none and the caller may use another source.
std::optional<kavelon_delivery::TurnServer> relay_from_env() {
    const auto urls = split_env("KAVELON_TURN_URLS", "");
    if (urls.empty()) return std::nullopt;
    const std::string user = env_text("KAVELON_TURN_USER").value_or("");
    std::string credential = env_text("KAVELON_TURN_CREDENTIAL").value_or("");
    if (kavelon_base::trim_white_space(user).empty() || credential.empty()) return std::nullopt;
    auto server = kavelon_delivery::TurnServer::create(urls, user, std::move(credential));
    if (!server) return std::nullopt;
    return std::move(*server);
}

// The first non-empty STUN source wins: the override, then the ICE configuration, then the derived
// host followed by the public server. `ice` may be null.
kavelon_delivery::TransportConfig transport_config(bool allow_relay, const kavelon_delivery::IceConfig* ice,
                                                   std::string_view address,
                                                   const std::vector<std::string>& stun_override) {
    kavelon_delivery::TransportConfig config;
    config.allow_relay = allow_relay;
    std::vector<std::string> urls = stun_override;
    if (urls.empty() && ice) urls = ice->stun_urls();
    if (urls.empty()) {
        if (const auto host = stun_host(address)) urls.push_back("stun:" + *host + ":3478");
        urls.emplace_back(PUBLIC_STUN_URL);
    }
    // The entry carries no user or credential, because it lists STUN servers only; the TURN server
    // reaches the driver separately.
    config.ice_servers.push_back(kavelon_delivery::IceServer{std::move(urls), "", ""});
    return config;
}

}  // namespace kavelon_desktop::internet
