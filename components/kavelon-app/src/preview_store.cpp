/*
 * Installs the preview cache behind a wrapper and has it cleaned, rid of stale entries and cut to
 * its budget, in that order, on a background thread. The maintenance run and the app share the
 * same wrapped store.
 */
#include <pthread.h>

#include <system_error>
#include <thread>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

constexpr const char* MAINTENANCE_THREAD = "kavelon-cache-maintenance";
constexpr std::size_t THREAD_NAME_LIMIT = 15;  // bytes, without the NUL

void run_maintenance(kavelon_preview::PreviewCacheBackend& store, std::chrono::seconds lifetime,
                     std::uint64_t budget_bytes) {
    store.cleanup();
    store.evict_stale(lifetime);
    store.evict_to_budget(budget_bytes);
}

}  // namespace

void schedule_cache_maintenance(const kavelon_preview::SharedPreviewCache& store, std::chrono::seconds lifetime,
                                std::uint64_t budget_bytes) {
    try {
        // Nobody joins the detached thread; its own copy of the shared pointer keeps the cache
        // alive until the work ends.
        std::thread([store, lifetime, budget_bytes] {
            // Linux refuses a thread name over 15 bytes instead of cutting it, so the 25-byte name
            // is shortened to "kavelon-cache-m".
            const std::string name = std::string(MAINTENANCE_THREAD).substr(0, THREAD_NAME_LIMIT);
            ::pthread_setname_np(::pthread_self(), name.c_str());
            run_maintenance(*store, lifetime, budget_bytes);
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so the caller does the work and waits for it.
        run_maintenance(*store, lifetime, budget_bytes);
    }
}

KavelonApp& KavelonApp::with_preview_cache(kavelon_preview::SharedPreviewCache store) {
    auto wrapper = std::make_shared<kavelon_preview::SuppressingCache>(std::move(store));
    const std::uint64_t budget = cache_budget_bytes();
    preview.jobs.budget()->store(budget);
    schedule_cache_maintenance(wrapper, cache_lifetime(), budget);
    backends.preview_store = std::move(wrapper);
    return *this;
}

}  // namespace kavelon_app
