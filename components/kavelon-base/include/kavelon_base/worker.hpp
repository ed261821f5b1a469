#pragma once
// Background threads and the reaper that joins them without ever making the
// UI thread wait.

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace kavelon_base {

// Handle of one background thread. Dropping it without reaping detaches the
// thread.
class Worker {
public:
    Worker() = default;
    explicit Worker(std::thread thread) : thread_(std::move(thread)) {}
    Worker(Worker&&) noexcept = default;
    Worker& operator=(Worker&& other) noexcept {
        if (this != &other) {
            if (thread_.joinable()) thread_.detach();
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    ~Worker() {
        if (thread_.joinable()) thread_.detach();
    }

    bool running() const { return thread_.joinable(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

namespace worker {

// Starts `work` on a new thread. An exception escaping `work` is logged and
// ends only that thread. When the system refuses a thread the handle is
// empty and the failure is logged.
Worker spawn(std::function<void()> work);

// Returns at once; one detached thread joins the workers in order. An empty
// list starts no thread.
void reap(std::vector<Worker> workers);

// Processors this process may run on; none when the system cannot tell.
std::optional<std::size_t> available_parallelism();

// Lowers the calling thread's scheduling priority by `steps` nice levels,
// so its work gives way to the threads the user is waiting for. Best
// effort: a refusal leaves the priority as it was.
void lower_priority(int steps);

namespace testing {
// Makes `count` thread starts of spawn fail as if the system had refused
// them, after letting the next `skip` ones start.
void refuse_next_spawns(std::size_t count, std::size_t skip = 0);
}  // namespace testing

}  // namespace worker
}  // namespace kavelon_base
