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

void CacheJobs::Slots::run_clear(const SharedPreviewCache& cache) {
    clearing.store(true);
    auto outcome = cache->clear();
    {
        std::lock_guard lock(mutex);
        clear_outcome = outcome;
    }
    put_usage(cache->usage());
    clearing.store(false);
}

// The flag is freed only when no clear is waiting; a clear queued just
// after it was freed is picked up again here unless the UI took the flag
// first, in which case the UI's job finishes it.
void CacheJobs::Slots::finish() {
    for (;;) {
        if (clear_queued.exchange(false)) {
            SharedPreviewCache cache;
            {
                std::lock_guard lock(mutex);
                cache = std::exchange(queued_clear, nullptr);
            }
            if (cache) run_clear(cache);
            continue;
        }
        busy.store(false);
        if (!clear_queued.load() || busy.exchange(true)) return;
    }
}

bool CacheJobs::acquire() { return !slots_->busy.exchange(true); }

void CacheJobs::start(std::function<void()> job) {
    kavelon_base::Worker worker = kavelon_base::worker::spawn([job = std::move(job), slots = slots_] {
        job();
        slots->finish();
    });
    // A thread that never started would leave the flags set for good.
    if (!worker.running()) {
        slots_->clearing.store(false);
        slots_->busy.store(false);
    }
}

void CacheJobs::request_cache_clear(const SharedPreviewCache& cache) {
    if (!cache) return;
    if (acquire()) {
        slots_->clearing.store(true);
        start([cache, slots = slots_] { slots->run_clear(cache); });
        return;
    }
    if (slots_->clearing.load()) return;
    {
        std::lock_guard lock(slots_->mutex);
        slots_->queued_clear = cache;
    }
    slots_->clear_queued.store(true);
    // The running job may have ended in the meantime.
    if (acquire()) start([] {});
}

void CacheJobs::request_cache_usage(const SharedPreviewCache& cache) {
    if (!cache || !acquire()) return;
    start([cache, slots = slots_] { slots->put_usage(cache->usage()); });
}

void CacheJobs::enforce_cache_budget(const SharedPreviewCache& cache) {
    const std::uint64_t budget = budget_->load();
    if (!cache || budget == 0 || !acquire()) return;
    start([cache, budget, slots = slots_] {
        const std::uint64_t removed = cache->evict_to_budget(budget);
        LOG_DEBUG("kavelon::preview_cache", "превью удалено по бюджету: {}", removed);
        slots->put_usage(cache->usage());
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
