#pragma once
// The network runtime: a few named I/O threads on one io_context and a pool
// for blocking work (file reads, archive writers) beside them.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>

namespace kavelon_delivery {

class Runtime {
public:
    struct Options {
        std::size_t workers = 2;
        // Blocking jobs may wait on a slow consumer, so the pool is wide.
        std::size_t blocking_threads = 64;
        std::string name = "kavelon-delivery";
    };

    Runtime() : Runtime(Options{}) {}
    explicit Runtime(Options options);
    // Stops the I/O threads and waits for the blocking jobs to end.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return io_; }

    // Queues `job` on the blocking pool. A job that never ran because the
    // runtime went away is destroyed unrun.
    void spawn_blocking(std::move_only_function<void()> job);

    // Blocking jobs queued or running.
    [[nodiscard]] std::size_t blocking_jobs() const { return blocking_jobs_->load(); }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> workers_;
    boost::asio::thread_pool blocking_;
    std::shared_ptr<std::atomic<std::size_t>> blocking_jobs_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace kavelon_delivery
