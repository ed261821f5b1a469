/*
 * Fetches and checks the list of STUN and TURN servers that a service hands out for ICE.
 * ice::fetch makes the HTTP request and sorts failures by status, and a good body goes to
 * IceConfig::from_json, which reads the JSON and then checks and trims every entry; one bad entry
 * refuses the whole reply. stun_urls and turn pick from the accepted servers and rely on that
 * trimming, because they match the scheme at the very start of each URL.
 */
#include "kavelon_delivery/p2p/ice.hpp"

#include <array>

#include <fmt/format.h>

#include <kavelon_base/json_reader.hpp>
#include <kavelon_base/unicode.hpp>

namespace kavelon_delivery {

namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonReader;

constexpr std::size_t kMaxEntries = 8;
constexpr std::uint64_t kMaxTtl = 86400;
constexpr std::size_t kMaxUrls = 4;
constexpr std::size_t kMaxUrlBytes = 256;

IceError invalid() { return IceError{IceError::Kind::Invalid, 0, {}}; }

bool read_strings(JsonReader& reader, std::vector<std::string>& out) {
    if (!reader.begin_array("a sequence of URLs")) return false;
    while (reader.next_element()) {
        std::string url;
        if (!reader.read_string(url)) return false;
        out.push_back(std::move(url));
    }
    return reader.ok();
}

bool read_entry(JsonReader& reader, IceServer& out) {
    static constexpr std::array<std::string_view, 3> names = {"urls", "username", "credential"};
    FieldSet fields(names);
    const bool read = kavelon_base::read_object(reader, "an ICE server", fields, [&](std::size_t i) {
        switch (i) {
            case 0: return read_strings(reader, out.urls);
            case 1: return reader.read_string(out.username);
            default: return reader.read_string(out.credential);
        }
    });
    // Only urls is required. A missing username or credential is not an error here, and
    // check_entry decides whether the entry may go without it.
    return read && fields.require(reader, {0});
}

bool read_reply(std::string_view text, IceConfig& out) {
    static constexpr std::array<std::string_view, 2> names = {"ice_servers", "ttl_seconds"};
    JsonReader reader(text);
    reader.set_echo_strings(false);  // credentials
    FieldSet fields(names);
    const bool read = kavelon_base::read_object(reader, "an ICE configuration", fields, [&](std::size_t i) {
        if (i == 1) return reader.read_u64(out.ttl_seconds);
        if (!reader.begin_array("a sequence of ICE servers")) return false;
        while (reader.next_element()) {
            IceServer server;
            if (!read_entry(reader, server)) return false;
            out.servers.push_back(std::move(server));
        }
        return reader.ok();
    });
    // ttl_seconds may be absent, in which case the initial value in IceConfig stands.
    return read && fields.require(reader, {0}) && reader.finish();
}

bool url_is_acceptable(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlBytes) return false;
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || c <= 0x20 || c == 0x7f) return false;
        if (ch == '#' || ch == '/' || ch == '@' || ch == '[' || ch == '\\') return false;
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const auto scheme = url.substr(0, colon);
    if (scheme != "stun" && scheme != "turn" && scheme != "turns") return false;
    auto rest = url.substr(colon + 1);
    // Cuts off parameters before the host check: turn:host:3478?transport=udp leaves host:3478.
    // When neither mark is found, substr gets npos and keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of("?;"));
    return ice::is_host_port(rest);
}

bool is_relay_url(std::string_view url) { return url.starts_with("turn:") || url.starts_with("turns:"); }

bool check_entry(IceServer& server) {
    if (server.urls.empty() || server.urls.size() > kMaxUrls) return false;
    bool relay = false;
    for (auto& url : server.urls) {
        url = std::string(kavelon_base::trim_white_space(url));
        if (!url_is_acceptable(url)) return false;
        relay = relay || is_relay_url(url);
    }
    server.username = std::string(kavelon_base::trim_white_space(server.username));
    const bool both = !server.username.empty() && !server.credential.empty();
    // One turn or turns URL makes the whole entry a relay, which needs both username and
    // credential. An entry with only stun URLs must not carry both, though a username alone
    // passes.
    return relay ? both : !both;
}

}  // namespace

std::string IceError::display_text() const {
    switch (kind) {
        case Kind::Unreachable: return "the ICE configuration could not be fetched";
        case Kind::Refused: return "the service refused the token (or does not serve ICE)";
        case Kind::Status: return fmt::format("the service answered with status {}", status);
        case Kind::Invalid: return "the ICE configuration is not valid";
    }
    return "the ICE configuration is not valid";
}

// The port is optional: host passes, while host:, :3478 and host:70000 do not. The search finds
// the first colon, so in a:1:2 the port is 1:2 and fails the digit test.
bool ice::is_host_port(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return !text.empty();
    if (colon == 0) return false;
    const auto port = text.substr(colon + 1);
    // Five digits keep the value at 99999 or less, so it cannot overflow before the range test.
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

std::expected<IceConfig, IceError> IceConfig::from_json(std::string_view body) {
    IceConfig config;
    if (!read_reply(body, config)) return std::unexpected(invalid());
    if (config.servers.size() > kMaxEntries || config.ttl_seconds > kMaxTtl) return std::unexpected(invalid());
    // An empty server list passes, since there is no entry to fail; stun_urls is then empty and
    // turn gives no value.
    for (auto& server : config.servers) {
        if (!check_entry(server)) return std::unexpected(invalid());
    }
    return config;
}

std::expected<IceConfig, IceError> IceConfig::from_json(std::span<const std::uint8_t> body) {
    return from_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::vector<std::string> IceConfig::stun_urls() const {
    std::vector<std::string> out;
    for (const auto& server : servers) {
        for (const auto& url : server.urls) {
            if (url.starts_with("stun:")) out.push_back(url);
        }
    }
    return out;
}

std::optional<TurnServer> IceConfig::turn() const {
    for (const auto& server : servers) {
        std::vector<std::string> relays;
        for (const auto& url : server.urls) {
            if (is_relay_url(url)) relays.push_back(url);
        }
        if (relays.empty()) continue;
        // The first server that yields a TurnServer wins. One without relay URLs, or whose create
        // fails, is passed over and the next is tried.
        if (auto made = TurnServer::create(relays, server.username, server.credential)) return std::move(*made);
    }
    return std::nullopt;
}

std::expected<IceConfig, IceError> ice::fetch(const kavelon_http::HttpTransport& transport,
                                              std::string_view service_address, std::string_view access_token) {
    // Trailing slashes are dropped so that an address with or without them gives the same request
    // URL.
    std::string_view base = kavelon_base::trim_white_space(service_address);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    kavelon_http::HttpRequest request(kavelon_http::HttpMethod::Get, fmt::format("{}{}", base, kIcePath));
    request.header("authorization", fmt::format("Bearer {}", access_token));
    request.header("accept", "application/json");
    auto reply = transport.send(std::move(request));
    if (!reply) return std::unexpected(IceError{IceError::Kind::Unreachable, 0, reply.error().message});
    // 401 and 403 are tested before the general range so that the caller gets Refused, which
    // points to the token, rather than a bare status number.
    if (reply->status == 401 || reply->status == 403) return std::unexpected(IceError{IceError::Kind::Refused, 0, {}});
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected(IceError{IceError::Kind::Status, reply->status, {}});
    return IceConfig::from_json(reply->body);
}

}  // namespace kavelon_delivery
