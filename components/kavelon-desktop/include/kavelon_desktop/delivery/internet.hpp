#pragma once
// What an internet send or receive settles before it touches the network:
// the service address check, the ICE server list and the relay a deployment
// names in the environment, and the user's texts for a run that failed.
// Plain functions; the environment is read on every call, and texts are in
// the calling thread's language.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kavelon_delivery/p2p/driver.hpp>
#include <kavelon_delivery/p2p/file_transfer.hpp>
#include <kavelon_delivery/p2p/ice.hpp>
#include <kavelon_delivery/p2p/relay.hpp>
#include <kavelon_delivery/p2p/transport_config.hpp>

namespace kavelon_desktop::internet {

// The public STUN server every list ends with.
inline constexpr std::string_view PUBLIC_STUN_URL = "stun:stun.l.google.com:19302";

// Nothing when the address is acceptable: https, or http to this machine only.
[[nodiscard]] std::optional<std::string> endpoint_problem(std::string_view address);

// The variable as a comma-separated list, pieces trimmed, empty ones dropped;
// `fallback` when it is unset or not UTF-8.
[[nodiscard]] std::vector<std::string> split_env(const char* name, std::string_view fallback);

// The relay of KAVELON_TURN_URLS, _USER and _CREDENTIAL, when complete and valid.
[[nodiscard]] std::optional<kavelon_delivery::TurnServer> relay_from_env();

// Defaults, the relay flag, and one STUN server entry: the override, else
// the fetched configuration's STUN URLs, else one derived from the service
// host and the public server.
[[nodiscard]] kavelon_delivery::TransportConfig transport_config(bool allow_relay,
                                                                 const kavelon_delivery::IceConfig* ice,
                                                                 std::string_view address,
                                                                 const std::vector<std::string>& stun_override);

// The user's text for a failed driver, in the calling thread's language;
// never the component's own message. Empty for a kind out of range.
[[nodiscard]] std::string describe(const kavelon_delivery::DriverError& error);
// The user's text for a failed step of a driver now in `status`. A joiner
// turned away before any offer reached it holds a code that names no
// transfer: the service answers a mistyped code and one whose session has
// ended alike, so the text covers both.
[[nodiscard]] std::string describe(const kavelon_delivery::DriverError& error,
                                   const kavelon_delivery::DriverStatus& status);
// The user's text for a batch that failed on `peer`, before this side
// closes it. A channel shut under a link still standing was closed by the
// other device (its Finish or its stop); the protocol has no word for that,
// so the channel's state tells it.
[[nodiscard]] std::string describe(const kavelon_delivery::TransferError& error,
                                   const kavelon_delivery::PeerConnection* peer);
// The user's text for a peer that never connected, from the diagnosis.
[[nodiscard]] std::string not_connected(const kavelon_delivery::DriverStatus& status);
// Plaintext bytes per chunk frame from the peer's message limit.
[[nodiscard]] std::size_t chunk_bytes(const kavelon_delivery::PeerConnection* peer);

}  // namespace kavelon_desktop::internet
