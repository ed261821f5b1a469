#pragma once
// TURN relays: a checked relay server and the policy that adds it to a
// transport configuration only with the user's consent. The user name and
// credential are secrets of the user's relay account: never logged or shown.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_delivery/p2p/transport_config.hpp"

namespace kavelon_delivery {

enum class RelayConsent : std::uint8_t { Allowed, Denied };
enum class RelayStatus : std::uint8_t { Unavailable, Declined, Enabled };

struct RelayError {
    enum class Kind : std::uint8_t { NoUrls, InvalidUrl, MissingCredentials, AlreadyConfigured, Transport };
    Kind kind = Kind::NoUrls;
    std::string url;                      // InvalidUrl: the trimmed URL
    transport::TransportError transport;  // Transport

    // InvalidUrl shows the URL quoted and escaped, its user part as "…".
    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const RelayError&, const RelayError&) = default;
};

class TurnServer {
public:
    // Keeps the URLs the ICE agent can use; fails on a URL that is not
    // turn:/turns: with a host, when none is usable, or without credentials.
    static std::expected<TurnServer, RelayError> create(const std::vector<std::string>& urls, std::string_view username,
                                                        std::string credential);

    [[nodiscard]] const std::vector<std::string>& urls() const { return urls_; }
    [[nodiscard]] const std::string& username() const { return username_; }
    [[nodiscard]] const std::string& credential() const { return credential_; }

    friend bool operator==(const TurnServer&, const TurnServer&) = default;

private:
    TurnServer() = default;
    std::vector<std::string> urls_;
    std::string username_;
    std::string credential_;
};

namespace relay {

// The stack's relay client speaks TURN over UDP only.
[[nodiscard]] bool is_usable_url(std::string_view url);

// Consumes the configuration; a relay enters one only through here.
[[nodiscard]] std::expected<std::pair<TransportConfig, RelayStatus>, RelayError> plan_relay(
    TransportConfig config, RelayConsent consent, const std::optional<TurnServer>& server);

}  // namespace relay

}  // namespace kavelon_delivery
