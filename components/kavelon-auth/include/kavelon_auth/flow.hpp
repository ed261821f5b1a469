#pragma once
// The device-code flow as a state machine. The caller passes the time each
// answer arrived, so every transition is reproducible.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

#include "kavelon_auth/protocol.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_auth {

struct DeviceFlowState {
    struct Awaiting {
        friend bool operator==(const Awaiting&, const Awaiting&) = default;
    };
    struct Granted {
        kavelon_domain::OAuthToken token;
        friend bool operator==(const Granted&, const Granted&) = default;
    };
    struct Expired {
        friend bool operator==(const Expired&, const Expired&) = default;
    };

    std::variant<Awaiting, Granted, Expired> value;

    friend bool operator==(const DeviceFlowState&, const DeviceFlowState&) = default;
};

std::ostream& operator<<(std::ostream& os, const DeviceFlowState& state);

// The wait between polls; whole seconds may reach 2^64 - 1.
struct PollInterval {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    // Saturates at the largest millisecond count.
    [[nodiscard]] std::chrono::milliseconds as_milliseconds() const;

    friend bool operator==(const PollInterval&, const PollInterval&) = default;
};

class DeviceFlow {
public:
    // deadline = now + expires_in, saturating.
    [[nodiscard]] static DeviceFlow start(const DeviceCode& code, std::int64_t now);

    // `now` is when the answer arrived. At or after the deadline the flow is
    // Expired whatever the answer; before it, SlowDown adds 5 s to the
    // interval and a grant replaces the state.
    DeviceFlowState on_poll(TokenPoll poll, std::int64_t now);

    DeviceFlowState state;
    std::string device_code;  // secret
    std::string user_code;
    std::string verification_url;
    PollInterval interval;
    std::int64_t deadline = 0;
};

}  // namespace kavelon_auth
