/*
 * Turns TURN URLs with a user name and credential into a checked server entry, and decides whether
 * a connection may use it. TurnServer::create() builds the entry; relay::plan_relay() adds it to a
 * TransportConfig when consent is Allowed, sets allow_relay to match, and then runs the config's
 * own validation. Both report failure as a RelayError, whose text shows a URL redacted and
 * escaped.
 */
#include "kavelon_delivery/p2p/relay.hpp"

#include <fmt/format.h>

#include <kavelon_base/ascii.hpp>
#include <kavelon_base/log.hpp>
#include <kavelon_base/unicode.hpp>

namespace kavelon_delivery {

namespace {

constexpr std::string_view kLogTarget = "kavelon_delivery::p2p::relay";

std::string_view trimmed(std::string_view s) { return kavelon_base::trim_white_space(s); }

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20 || u == 0x7f) {
            // A newline comes out as \x0a, so a URL cannot break the line it is printed on. Bytes
            // from 0x80 up pass unchanged, which keeps UTF-8 text whole.
            out += fmt::format("\\x{:02x}", u);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool is_relay_scheme(std::string_view url) {
    bool has_colon = false;
    const auto scheme = url_scheme(url, has_colon);
    return has_colon && (scheme == "turn" || scheme == "turns");
}

RelayError invalid(std::string_view url) { return RelayError{RelayError::Kind::InvalidUrl, std::string(url), {}}; }

}  // namespace

std::string RelayError::display_text() const {
    switch (kind) {
        case Kind::NoUrls: return "a TURN server needs at least one turn: or turns: URL";
        case Kind::InvalidUrl:
            return fmt::format("not a turn: or turns: URL with a host: \"{}\"", escaped(redacted_url(url)));
        case Kind::MissingCredentials: return "a TURN server needs a user name and a credential";
        case Kind::AlreadyConfigured: return "the configuration already contains a relay server";
        case Kind::Transport: return transport.display_text();
    }
    return "a TURN server needs at least one turn: or turns: URL";
}

// Narrower than is_relay_scheme(): "turns:host" and "turn:host?transport=TCP" are both relay URLs
// but give false here.
bool relay::is_usable_url(std::string_view url) {
    bool has_colon = false;
    if (url_scheme(url, has_colon) != "turn" || !has_colon) return false;
    const std::string rest = kavelon_base::ascii_lower(url.substr(url.find(':') + 1));
    return rest.find("transport=tcp") == std::string::npos;
}

std::expected<TurnServer, RelayError> TurnServer::create(const std::vector<std::string>& urls, std::string_view username,
                                                         std::string credential) {
    if (urls.empty()) return std::unexpected(RelayError{RelayError::Kind::NoUrls, {}, {}});
    TurnServer server;
    std::optional<std::string> first_skipped;
    for (const auto& raw : urls) {
        const std::string_view url = trimmed(raw);
        const auto colon = url.find(':');
        // One URL of another scheme fails the whole list, while an unusable relay URL is only
        // skipped. The scheme test runs first, so colon is a real position; "turn:" gives 4 + 1 >=
        // 5 and is refused.
        if (!is_relay_scheme(url) || colon + 1 >= url.size()) return std::unexpected(invalid(url));
        if (relay::is_usable_url(url)) {
            server.urls_.emplace_back(url);
            continue;
        }
        if (!first_skipped) first_skipped = std::string(url);
        LOG_DEBUG(kLogTarget, "skipping a TURN URL the ICE agent cannot use url={}", redacted_url(url));
    }
    // The list was not empty and each URL was either kept or skipped, so first_skipped holds a
    // value here.
    if (server.urls_.empty()) return std::unexpected(invalid(*first_skipped));
    server.username_ = std::string(trimmed(username));
    // A user name of blanks is empty after trimming and counts as missing; the credential is taken
    // as given, blanks included.
    if (server.username_.empty() || credential.empty())
        return std::unexpected(RelayError{RelayError::Kind::MissingCredentials, {}, {}});
    server.credential_ = std::move(credential);
    return server;
}

std::expected<std::pair<TransportConfig, RelayStatus>, RelayError> relay::plan_relay(
    TransportConfig config, RelayConsent consent, const std::optional<TurnServer>& server) {
    for (const auto& ice : config.ice_servers) {
        for (const auto& url : ice.urls) {
            // Checked before consent, so a relay already in the config is an error even when no
            // server is passed.
            if (is_relay_scheme(url)) return std::unexpected(RelayError{RelayError::Kind::AlreadyConfigured, {}, {}});
        }
    }
    RelayStatus status = RelayStatus::Unavailable;
    if (server && consent == RelayConsent::Allowed) {
        config.ice_servers.push_back(IceServer{server->urls(), server->username(), server->credential()});
        config.allow_relay = true;
        status = RelayStatus::Enabled;
    } else {
        config.allow_relay = false;
        status = server ? RelayStatus::Declined : RelayStatus::Unavailable;
    }
    // Runs after allow_relay is set, because validate() refuses a relay URL while that flag is
    // false.
    if (auto valid = config.validate(); !valid)
        return std::unexpected(RelayError{RelayError::Kind::Transport, {}, valid.error()});
    return std::pair{std::move(config), status};
}

}  // namespace kavelon_delivery
