/*
 * Checks a transport configuration and holds the URL helpers used for it and for messages.
 * TransportConfig::validate() stops at the first broken rule and returns it as a TransportError.
 * url_scheme() splits off the scheme for these checks, and redacted_url() hides user data before a
 * URL is shown or logged.
 */
#include "kavelon_delivery/p2p/transport_config.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kavelon_delivery {

std::string transport::TransportError::display_text() const {
    switch (kind) {
        case Kind::InvalidConfig: return fmt::format("the transport configuration is invalid: {}", detail);
        case Kind::RelayNotAllowed: return "a TURN relay requires an explicit opt-in";
        case Kind::WebRtc: return fmt::format("the WebRTC transport failed: {}", detail);
        case Kind::MalformedCandidate: return "the ICE candidate is malformed";
        case Kind::MalformedFrame: return "the chunk frame is malformed";
        case Kind::OpenTimeout: return "the direct channel did not open in time";
        case Kind::ChannelClosed: return "the direct channel is closed";
    }
    return "the direct channel is closed";
}

// The result points into url and keeps its case, so "TURN:host" does not match "turn". For ":x"
// the scheme is empty but has_colon is true, which tells it apart from a text without a colon.
std::string_view url_scheme(std::string_view url, bool& has_colon) {
    const auto colon = url.find(':');
    has_colon = colon != std::string_view::npos;
    return has_colon ? url.substr(0, colon) : std::string_view();
}

std::string redacted_url(std::string_view url) {
    const auto colon = url.find(':');
    // The last '@' counts, so an '@' inside a password is hidden too: "turn:u:p@q@host" becomes
    // "turn:…@host".
    const auto at = url.rfind('@');
    if (colon == std::string_view::npos || at == std::string_view::npos || at < colon) return std::string(url);
    std::size_t start = colon + 1;
    while (start < at && url[start] == '/') ++start;
    return fmt::format("{}…{}", url.substr(0, start), url.substr(at));
}

std::expected<void, transport::TransportError> TransportConfig::validate() const {
    using transport::TransportError;
    const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (label.empty() || label.size() > 64 || !ascii) return std::unexpected(TransportError::invalid_config(transport::kBadLabel));
    if (local_udp_addresses.empty()) return std::unexpected(TransportError::invalid_config(transport::kNoLocalAddress));
    for (const auto& server : ice_servers) {
        if (server.urls.empty()) return std::unexpected(TransportError::invalid_config(transport::kNoUrls));
        for (const auto& url : server.urls) {
            bool has_colon = false;
            const auto scheme = url_scheme(url, has_colon);
            // STUN servers need neither credentials nor the relay opt-in.
            if (has_colon && scheme == "stun") continue;
            if (!has_colon || (scheme != "turn" && scheme != "turns"))
                return std::unexpected(TransportError::invalid_config(transport::kBadScheme));
            // Tested before the credentials, so a relay without opt-in reports RelayNotAllowed
            // even if its user name is also missing.
            if (!allow_relay) return std::unexpected(TransportError::of(TransportError::Kind::RelayNotAllowed));
            if (server.username.empty() || server.credential.empty())
                return std::unexpected(TransportError::invalid_config(transport::kNoRelayCredentials));
        }
    }
    return {};
}

}  // namespace kavelon_delivery
