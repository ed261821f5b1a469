#pragma once
// One archive at a time on a thread of its own: the backend's state behind
// its lock, the budget a run checks, and the wait at shut-down.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kavelon_app/backends/export_backends.hpp"
#include "kavelon_base/channel.hpp"

namespace kavelon_desktop::archive {

using kavelon_app::ArchiveResult;
using Clock = std::chrono::steady_clock;

inline constexpr std::string_view CANCELLED_TEXT = "передача отменена";
inline constexpr std::string_view DEADLINE_TEXT = "передача превысила отведённое время";
inline constexpr std::chrono::seconds RUN_BUDGET{3600};

struct ArchiveBudget {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<Clock::time_point> deadline;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // The stop text when the run must end here: the cancel flag first.
    [[nodiscard]] std::optional<std::string> check() const;
    static ArchiveBudget starting_now();
};

struct ArchiveState {
    std::optional<kavelon_base::Receiver<ArchiveResult>> receiver;
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The state behind its lock. A failure that unwinds while the lock is held
// marks it poisoned for good; only new starts refuse a poisoned state.
class GuardedArchiveState {
public:
    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        try {
            return f(state_, poisoned_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    ArchiveState state_;
};

struct WorkerTexts {
    std::string_view thread_name;
    std::string_view busy;
    std::string_view unusable;
};

// The job owns its inputs and returns the outcome; an exception from it
// ends the thread without one.
std::expected<void, std::string> start_archive_worker(GuardedArchiveState& state,
                                                      std::shared_ptr<std::atomic<bool>> cancel,
                                                      const WorkerTexts& texts,
                                                      std::move_only_function<ArchiveResult()> job);

// Nothing yet, the outcome, or `vanished` once when the worker ended
// without one.
std::optional<ArchiveResult> take_archive_result(GuardedArchiveState& state, std::string_view vanished);

// Sets the cancel flag; the outcome still comes through take.
void shutdown_archive(GuardedArchiveState& state);

struct JoinTiming {
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
    std::chrono::milliseconds grace{3000};
    std::chrono::milliseconds poll{20};
};

// Cancels and waits for the outcome at most the grace period; a worker
// still busy then finishes on its own.
void join_archive(GuardedArchiveState& state, const JoinTiming& timing = {});

}  // namespace kavelon_desktop::archive
