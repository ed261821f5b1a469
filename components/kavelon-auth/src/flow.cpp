/*
 * Tracks one device-code sign-in without any I/O. start() fixes the deadline, and on_poll() takes
 * each poll's outcome and moves the state to Expired or Granted. The caller supplies the time and
 * does the waiting between polls, for which the interval is kept here.
 */
#include "kavelon_auth/flow.hpp"

#include <limits>
#include <ostream>

#include "saturating.hpp"

namespace kavelon_auth {
namespace {

constexpr std::uint64_t SLOW_DOWN_SECONDS = 5;

}  // namespace

std::ostream& operator<<(std::ostream& os, const DeviceFlowState& state) {
    if (std::holds_alternative<DeviceFlowState::Awaiting>(state.value)) return os << "Awaiting";
    if (std::holds_alternative<DeviceFlowState::Expired>(state.value)) return os << "Expired";
    return os << "Granted(" << std::get<DeviceFlowState::Granted>(state.value).token << ")";
}

std::chrono::milliseconds PollInterval::as_milliseconds() const {
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    // Saturates instead of overflowing; the 999 leaves room for the millisecond part. For example,
    // 2 s and 500'000'000 ns give 2500 ms.
    if (seconds > (MAX - 999) / 1000) return std::chrono::milliseconds::max();
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + nanoseconds / 1'000'000));
}

DeviceFlow DeviceFlow::start(const DeviceCode& code, std::int64_t now) {
    DeviceFlow flow;
    flow.state = DeviceFlowState{DeviceFlowState::Awaiting{}};
    flow.device_code = code.device_code;
    flow.user_code = code.user_code;
    flow.verification_url = code.verification_url;
    flow.interval = PollInterval{code.interval, 0};
    flow.deadline = detail::saturating_add(now, code.expires_in);
    return flow;
}

DeviceFlowState DeviceFlow::on_poll(TokenPoll poll, std::int64_t now) {
    // Expiry is tested first, so a token that arrives at or after the deadline is discarded.
    if (now >= deadline) {
        state = DeviceFlowState{DeviceFlowState::Expired{}};
        return state;
    }
    if (std::holds_alternative<TokenPoll::SlowDown>(poll.value)) {
        // An interval of 5 s becomes 10 s after one SlowDown; near the limit it sticks at the
        // maximum rather than wrapping to a short wait.
        if (interval.seconds > std::numeric_limits<std::uint64_t>::max() - SLOW_DOWN_SECONDS) {
            interval = PollInterval{std::numeric_limits<std::uint64_t>::max(), 999'999'999};
        } else {
            interval.seconds += SLOW_DOWN_SECONDS;
        }
    } else if (auto* granted = std::get_if<TokenPoll::Granted>(&poll.value)) {
        state = DeviceFlowState{DeviceFlowState::Granted{std::move(granted->token)}};
    }
    return state;
}

}  // namespace kavelon_auth
