#pragma once
// The network runtime: a few named I/O threads on one io_context and a pool
// for blocking work (file reads, archive writers) beside them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace kavelon_delivery {

class Runtime {
public:
    struct Options {
        std::size_t workers = 2;
        // Blocking jobs may wait on a slow consumer, so the pool may grow
        // wide; its threads start only when a job finds none free.
        std::size_t blocking_threads = 64;
        std::string name = "kavelon-delivery";
        // A blocking thread without a job for this long ends.
        std::chrono::milliseconds idle_thread_end = std::chrono::seconds(10);
    };

    Runtime() : Runtime(Options{}) {}
    explicit Runtime(Options options);
    // Stops the I/O threads, runs the blocking jobs still queued and waits
    // for them to end.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return io_; }

    // Queues `job` on the blocking pool.
    void spawn_blocking(std::move_only_function<void()> job);

    // Blocking jobs queued or running.
    [[nodiscard]] std::size_t blocking_jobs() const { return blocking_jobs_->load(); }

    struct Pool;

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> workers_;
    std::shared_ptr<Pool> blocking_;
    std::shared_ptr<std::atomic<std::size_t>> blocking_jobs_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace kavelon_delivery
