#pragma once
// For tests and benchmarks: a spawner that keeps the jobs a panel starts
// until the caller runs them, or drops them as a thread that never started.

#include <functional>
#include <utility>
#include <vector>

#include "kavelon_tags/background.hpp"

namespace kavelon_tags {

struct HeldJobs {
    std::vector<std::function<void()>> jobs;

    Spawn spawn() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void run_all() {
        auto pending = std::exchange(jobs, {});
        for (auto& job : pending) job();
    }
};

}  // namespace kavelon_tags
