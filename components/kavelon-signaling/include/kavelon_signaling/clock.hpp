#pragma once
// Wall-clock seconds behind an interface, so session lifetimes can be driven
// explicitly in tests.

#include <cstdint>

namespace kavelon_signaling {

class Clock {
public:
    virtual ~Clock() = default;
    // Whole seconds since the Unix epoch.
    [[nodiscard]] virtual std::uint64_t now_unix() const = 0;
};

// The system's real-time clock, truncated to whole seconds; a clock set
// before 1970 reads as 0.
class SystemClock final : public Clock {
public:
    [[nodiscard]] std::uint64_t now_unix() const override;
};

}  // namespace kavelon_signaling
