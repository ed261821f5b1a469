#pragma once
// Repeating a call that failed for a reason that may pass. The waits
// between attempts go through an injected Sleeper, so this holds no timer;
// they double after every failure up to a cap, with nothing randomised.

#include <chrono>
#include <cstdint>
#include <expected>
#include <type_traits>
#include <utility>

namespace kavelon_http {

using RetryDuration = std::chrono::nanoseconds;

struct RetryPolicy {
    std::uint32_t max_attempts = 3;  // every send, the first included; 0 acts as 1
    RetryDuration base_delay = std::chrono::milliseconds(200);
    RetryDuration max_delay = std::chrono::seconds(2);

    // One send and no wait: what a POST gets.
    static constexpr RetryPolicy single_attempt() { return {1, RetryDuration::zero(), RetryDuration::zero()}; }

    friend bool operator==(const RetryPolicy&, const RetryPolicy&) = default;
};

// Waits on the calling thread. One sleeper serves many callers at once.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(RetryDuration duration) const = 0;
};

// 408, 425, 429, 500, 502, 503 and 504; every other status is final.
[[nodiscard]] constexpr bool is_retryable_status(std::uint16_t status) {
    switch (status) {
        case 408:
        case 425:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return true;
        default:
            return false;
    }
}

// The wait after `failures` failed attempts (1 for the first): base ×
// 2^(failures-1), the factor stopping at 2^31, saturated, then capped.
[[nodiscard]] RetryDuration retry_delay(const RetryPolicy& policy, std::uint32_t failures);

// Calls `attempt` (returning std::expected) until it succeeds or the
// policy's attempts are spent; every error counts as worth another try. The
// result is the first value or the last attempt's error.
template <class Attempt>
auto run_with_retry(const RetryPolicy& policy, const Sleeper& sleeper, Attempt&& attempt)
    -> std::invoke_result_t<Attempt&> {
    for (std::uint32_t failures = 0;; ++failures) {
        auto result = attempt();
        if (result) return result;
        if (failures + 1 >= policy.max_attempts) return result;
        sleeper.sleep(retry_delay(policy, failures + 1));
    }
}

}  // namespace kavelon_http
