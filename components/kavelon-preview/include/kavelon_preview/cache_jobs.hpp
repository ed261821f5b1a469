#pragma once
// The three background jobs through which the settings window clears,
// measures and shrinks the preview store. One job at a time: while one runs,
// a measurement or an eviction is ignored, but a clear is queued and runs
// as soon as that job ends (stored previews may have to go because a
// setting changed, and must not survive a job that happened to be running).
// A clear that is already running serves a request made meanwhile. Called
// on the UI thread; the results arrive in the slots.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "kavelon_preview/preview_cache_backend.hpp"

namespace kavelon_preview {

// The store's byte budget (0: none), kept current from the settings.
using BudgetCell = std::shared_ptr<std::atomic<std::uint64_t>>;

inline BudgetCell make_budget_cell() { return std::make_shared<std::atomic<std::uint64_t>>(0); }

class CacheJobs {
public:
    CacheJobs() = default;

    // Nothing without a store; queued behind a running measurement or
    // eviction.
    void request_cache_clear(const SharedPreviewCache& cache);
    // Each does nothing without a store or while another job runs.
    void request_cache_usage(const SharedPreviewCache& cache);
    // Also nothing while the budget is 0.
    void enforce_cache_budget(const SharedPreviewCache& cache);

    [[nodiscard]] bool busy() const { return slots_->busy.load(); }
    // The outcome of the last clear, once; none while none arrived or when
    // the clear failed.
    [[nodiscard]] std::optional<CacheClearOutcome> take_clear_outcome();
    // The latest measured usage (it stays in its slot).
    [[nodiscard]] std::optional<CacheUsage> usage() const;

    const BudgetCell& budget() const { return budget_; }

private:
    // What a job's thread shares with the UI.
    struct Slots {
        std::mutex mutex;
        std::optional<CacheClearOutcome> clear_outcome;
        std::optional<CacheUsage> usage;
        SharedPreviewCache queued_clear;  // the store of a clear waiting for its turn

        std::atomic<bool> busy{false};
        std::atomic<bool> clearing{false};
        std::atomic<bool> clear_queued{false};

        void put_usage(std::optional<CacheUsage> measured);
        void run_clear(const SharedPreviewCache& cache);
        // After a job: the queued clears, then the flag is freed.
        void finish();
    };

    bool acquire();
    // Runs `job` on a detached thread, then finishes; frees the flag at once
    // when no thread starts.
    void start(std::function<void()> job);

    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
    BudgetCell budget_ = make_budget_cell();
};

}  // namespace kavelon_preview
