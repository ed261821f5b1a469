/*
 * Reads the system clock as whole seconds since the Unix epoch, giving 0 for a time before it.
 */
#include "kavelon_signaling/clock.hpp"

#include <chrono>

namespace kavelon_signaling {

std::uint64_t SystemClock::now_unix() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace kavelon_signaling
