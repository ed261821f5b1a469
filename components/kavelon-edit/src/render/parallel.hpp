#pragma once
// A batch of independent jobs on short-lived scoped threads, one per
// processor at most. Threads take the next job from one shared counter, so
// one that finishes early takes more; each merges its results once, under
// one lock, when it runs out of jobs.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kavelon_base/log.hpp"
#include "kavelon_edit/render/engine.hpp"

namespace kavelon_edit::render {

// `run(job)` must not throw. Results come in the order the threads finished
// and, within one thread, in the order of its jobs.
template <class Job, class Run>
auto run_parallel(const std::vector<Job>& jobs, Run run) {
    using Result = decltype(run(jobs.front()));
    std::vector<Result> results;
    if (jobs.empty()) return results;

    std::atomic<std::size_t> next{0};
    std::mutex merge;
    const auto drain = [&] {
        std::vector<Result> own;
        for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1))
            own.push_back(run(jobs[i]));
        std::lock_guard lock(merge);
        for (auto& r : own) results.push_back(std::move(r));
    };

    const std::size_t count = std::min<std::size_t>(jobs.size(), available_processors());
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        try {
            for (std::size_t t = 0; t < count; ++t) threads.emplace_back(drain);
        } catch (const std::system_error& e) {
            // Fewer threads than wanted: this one helps instead.
            LOG_WARN("compare", "render thread not started: {}", e.what());
            drain();
        }
    }
    return results;
}

}  // namespace kavelon_edit::render
