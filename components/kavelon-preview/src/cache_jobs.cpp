#include "kavelon_preview/cache_jobs.hpp"

#include <functional>
#include <utility>

#include "kavelon_base/log.hpp"
#include "kavelon_base/worker.hpp"

namespace kavelon_preview {

void CacheJobs::Slots::put_usage(std::optional<CacheUsage> measured) {
    std::lock_guard lock(mutex);
    usage = measured;
}

bool CacheJobs::acquire() { return !busy_->exchange(true); }

void CacheJobs::start(std::function<void()> job) {
    kavelon_base::Worker worker = kavelon_base::worker::spawn(std::move(job));
    // A thread that never started would leave the flag set for good.
    if (!worker.running()) busy_->store(false);
}

void CacheJobs::request_cache_clear(const SharedPreviewCache& cache) {
    if (!cache || !acquire()) return;
    start([cache, busy = busy_, slots = slots_] {
        auto outcome = cache->clear();
        {
            std::lock_guard lock(slots->mutex);
            slots->clear_outcome = outcome;
        }
        slots->put_usage(cache->usage());
        busy->store(false);
    });
}

void CacheJobs::request_cache_usage(const SharedPreviewCache& cache) {
    if (!cache || !acquire()) return;
    start([cache, busy = busy_, slots = slots_] {
        slots->put_usage(cache->usage());
        busy->store(false);
    });
}

void CacheJobs::enforce_cache_budget(const SharedPreviewCache& cache) {
    const std::uint64_t budget = budget_->load();
    if (!cache || budget == 0 || !acquire()) return;
    start([cache, budget, busy = busy_, slots = slots_] {
        const std::uint64_t removed = cache->evict_to_budget(budget);
        LOG_DEBUG("kavelon::preview_cache", "превью удалено по бюджету: {}", removed);
        slots->put_usage(cache->usage());
        busy->store(false);
    });
}

std::optional<CacheClearOutcome> CacheJobs::take_clear_outcome() {
    std::lock_guard lock(slots_->mutex);
    return std::exchange(slots_->clear_outcome, std::nullopt);
}

std::optional<CacheUsage> CacheJobs::usage() const {
    std::lock_guard lock(slots_->mutex);
    return slots_->usage;
}

}  // namespace kavelon_preview
