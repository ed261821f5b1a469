#pragma once
// The three background jobs through which the settings window clears,
// measures and shrinks the preview store. One job at a time: while one runs,
// further requests are ignored, not queued. Called on the UI thread; the
// results arrive in the slots.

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

    // Each does nothing without a store or while another job runs.
    void request_cache_clear(const SharedPreviewCache& cache);
    void request_cache_usage(const SharedPreviewCache& cache);
    // Also nothing while the budget is 0.
    void enforce_cache_budget(const SharedPreviewCache& cache);

    [[nodiscard]] bool busy() const { return busy_->load(); }
    // The outcome of the last clear, once; none while none arrived or when
    // the clear failed.
    [[nodiscard]] std::optional<CacheClearOutcome> take_clear_outcome();
    // The latest measured usage (it stays in its slot).
    [[nodiscard]] std::optional<CacheUsage> usage() const;

    const BudgetCell& budget() const { return budget_; }

private:
    struct Slots {
        std::mutex mutex;
        std::optional<CacheClearOutcome> clear_outcome;
        std::optional<CacheUsage> usage;

        void put_usage(std::optional<CacheUsage> measured);
    };

    bool acquire();
    // Runs `job` on a detached thread; frees the flag when none starts.
    void start(std::function<void()> job);

    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
    BudgetCell budget_ = make_budget_cell();
};

}  // namespace kavelon_preview
