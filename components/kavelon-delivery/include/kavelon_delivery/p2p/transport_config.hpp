#pragma once
// The configuration of one WebRTC peer connection and the errors of the
// data-channel transport; plain values, no WebRTC stack types.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_delivery {

struct IceServer {
    std::vector<std::string> urls;
    std::string username;
    std::string credential;

    friend bool operator==(const IceServer&, const IceServer&) = default;
};

namespace transport {

struct TransportError {
    enum class Kind : std::uint8_t {
        InvalidConfig,
        RelayNotAllowed,
        WebRtc,
        MalformedCandidate,
        MalformedFrame,
        OpenTimeout,
        ChannelClosed,
    };
    Kind kind = Kind::WebRtc;
    std::string detail;  // the reason of InvalidConfig, the stack's text of WebRtc

    static TransportError invalid_config(std::string_view reason) { return {Kind::InvalidConfig, std::string(reason)}; }
    static TransportError of(Kind kind) { return {kind, {}}; }

    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const TransportError&, const TransportError&) = default;
};

inline constexpr std::string_view kBadLabel = "the data channel label must be 1..=64 ASCII bytes";
inline constexpr std::string_view kNoLocalAddress = "at least one local UDP address is required";
inline constexpr std::string_view kNoUrls = "an ICE server needs at least one URL";
inline constexpr std::string_view kBadScheme = "only stun:, turn: and turns: URLs are supported";
inline constexpr std::string_view kNoRelayCredentials = "relaying requires a TURN user name and credential";
inline constexpr std::string_view kBadOffer = "the offer SDP could not be parsed";
inline constexpr std::string_view kBadAnswer = "the answer SDP could not be parsed";

}  // namespace transport

struct TransportConfig {
    std::vector<IceServer> ice_servers;
    std::string label = "kavelon";
    std::vector<std::string> local_udp_addresses = {"0.0.0.0:0"};
    std::chrono::milliseconds open_timeout{std::chrono::seconds(20)};
    bool allow_relay = false;

    // The first failing rule: label, local addresses, then each server's URLs.
    [[nodiscard]] std::expected<void, transport::TransportError> validate() const;

    friend bool operator==(const TransportConfig&, const TransportConfig&) = default;
};

// The text before the first ':', or nothing without one.
[[nodiscard]] std::string_view url_scheme(std::string_view url, bool& has_colon);

// The URL with its user information (before the last '@' after the scheme)
// replaced by "…", for logs and error texts; URLs without '@' unchanged.
[[nodiscard]] std::string redacted_url(std::string_view url);

}  // namespace kavelon_delivery
