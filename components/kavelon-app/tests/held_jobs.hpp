#pragma once
// A spawn for the workers of panels and probes that keeps each job until
// the test runs it on its own thread, so a test decides when a worker has
// answered.

#include <functional>
#include <vector>

namespace app_test {

struct HeldJobs {
    std::vector<std::function<void()>> jobs;

    std::function<void(std::function<void()>)> spawn() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void run_all() {
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    }
};

}  // namespace app_test
