#pragma once
// A clock for tests: starts where it is told and moves on by `step` after
// each reading, so a test can tell which reading a value came from.

#include <atomic>
#include <cstdint>

#include "kavelon_auth/login.hpp"

namespace kavelon_auth_testing {

class FakeClock final : public kavelon_auth::login::Clock {
public:
    explicit FakeClock(std::int64_t start, std::int64_t step = 0) : now_(start), step_(step) {}

    std::int64_t now_unix() const override {
        ++readings_;
        return now_.fetch_add(step_);
    }

    void set(std::int64_t now) { now_ = now; }
    void advance(std::int64_t seconds) { now_ += seconds; }
    [[nodiscard]] int readings() const { return readings_; }

private:
    mutable std::atomic<std::int64_t> now_;
    std::int64_t step_;
    mutable std::atomic<int> readings_{0};
};

}  // namespace kavelon_auth_testing
