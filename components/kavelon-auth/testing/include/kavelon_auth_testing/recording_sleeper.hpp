#pragma once
// A sleeper that returns at once, records each wait and moves a fake clock
// on by it; a hook may act at a given wait (set the cancel flag, say).

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "kavelon_auth/workers.hpp"
#include "kavelon_auth_testing/fake_clock.hpp"

namespace kavelon_auth_testing {

class RecordingSleeper final : public kavelon_auth::login::Sleeper {
public:
    explicit RecordingSleeper(FakeClock* clock = nullptr) : clock_(clock) {}

    void sleep_until_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel) override {
        std::function<void(std::size_t)> hook;
        std::size_t index = 0;
        {
            const std::lock_guard lock(mutex_);
            index = waits_.size();
            waits_.push_back(duration);
            hook = hook_;
        }
        if (hook) hook(index);
        if (cancel.load()) return;
        if (clock_ != nullptr) clock_->advance(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    }

    // Called with the wait's index (from 0) as it begins.
    void on_wait(std::function<void(std::size_t)> hook) {
        const std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    [[nodiscard]] std::vector<std::chrono::milliseconds> waits() const {
        const std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    FakeClock* clock_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> waits_;
    std::function<void(std::size_t)> hook_;
};

}  // namespace kavelon_auth_testing
