/*
 * Works out the wait before another try: the base delay, doubled for each failure after the first
 * and limited to max_delay.
 */
#include <kavelon_http/retry.hpp>

#include <algorithm>
#include <limits>

namespace kavelon_http {

RetryDuration retry_delay(const RetryPolicy& policy, std::uint32_t failures) {
    // A base of 100 gives 100, 100, 200 and 400 for 0 to 3 failures, before the limit.
    const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 31);
    using Rep = RetryDuration::rep;
    const Rep base = std::max<Rep>(policy.base_delay.count(), 0);
    Rep product = 0;
    // An overflowing product becomes the largest value, so the minimum below still picks
    // max_delay.
    if (__builtin_mul_overflow(base, Rep{1} << doublings, &product)) product = std::numeric_limits<Rep>::max();
    return std::min(RetryDuration(product), policy.max_delay);
}

}  // namespace kavelon_http
