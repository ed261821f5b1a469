#pragma once
// The STUN and TURN servers the site offers for one transfer, strictly
// checked: a reply that breaks any rule is refused whole and the callers
// fall back to their own list. Blocking: call from a worker.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kavelon_http/transport.hpp>

#include "kavelon_delivery/p2p/relay.hpp"
#include "kavelon_delivery/p2p/transport_config.hpp"

namespace kavelon_delivery {

struct IceError {
    enum class Kind : std::uint8_t { Unreachable, Refused, Status, Invalid };
    Kind kind = Kind::Invalid;
    std::uint16_t status = 0;
    std::string transport_message;  // kept for diagnostics, never shown

    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const IceError&, const IceError&) = default;
};

struct IceConfig {
    std::vector<IceServer> servers;
    std::uint64_t ttl_seconds = 0;

    [[nodiscard]] static std::expected<IceConfig, IceError> from_json(std::span<const std::uint8_t> body);
    [[nodiscard]] static std::expected<IceConfig, IceError> from_json(std::string_view body);

    // Every URL beginning with "stun:", in server and URL order.
    [[nodiscard]] std::vector<std::string> stun_urls() const;
    // The first server whose turn:/turns: URLs make a usable relay.
    [[nodiscard]] std::optional<TurnServer> turn() const;

    friend bool operator==(const IceConfig&, const IceConfig&) = default;
};

namespace ice {

inline constexpr std::string_view kIcePath = "/api/v1/delivery/ice";

// One GET of the service's ICE configuration, never retried.
[[nodiscard]] std::expected<IceConfig, IceError> fetch(const kavelon_http::HttpTransport& transport,
                                                       std::string_view service_address, std::string_view access_token);

// "host" or "host:port" with a port of 1 to 5 digits in 1..65535.
[[nodiscard]] bool is_host_port(std::string_view text);

}  // namespace ice

}  // namespace kavelon_delivery
