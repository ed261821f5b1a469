/*
 * Runs asynchronous work on a fixed set of io_context workers, and blocking jobs on a separate
 * pool that grows on demand and shrinks after idling. spawn_blocking() queues a job,
 * start_thread() decides whether it needs a new thread, and run() is the loop of each pool thread.
 * The pool's mutex guards its queue and counters. Destruction joins the workers first, then waits
 * for the pool threads to end.
 */
#include "kavelon_delivery/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include <pthread.h>

namespace kavelon_delivery {

// Threads are detached and hold the pool themselves, so the last one may
// still be leaving after the runtime has gone.
struct Runtime::Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable all_ended;
    std::deque<std::move_only_function<void()>> jobs;
    std::size_t limit = 1;
    std::size_t threads = 0;
    std::size_t idle = 0;
    std::chrono::milliseconds idle_end{0};
    bool stopping = false;

    static void run(std::shared_ptr<Pool> pool);
    // Lock held: a thread for every queued job that no idle one will take.
    void start_thread(const std::shared_ptr<Pool>& self);
};

void Runtime::Pool::run(std::shared_ptr<Pool> pool) {
    std::unique_lock lock(pool->mutex);
    for (;;) {
        // Looked at before the stop flag, so pool threads finish the queued jobs during shutdown.
        if (!pool->jobs.empty()) {
            auto job = std::move(pool->jobs.front());
            pool->jobs.pop_front();
            lock.unlock();
            job();
            // Drops the job's captured state while the lock is released, so a destructor that
            // queues another job does not deadlock.
            job = nullptr;
            lock.lock();
            continue;
        }
        if (pool->stopping) break;
        ++pool->idle;
        const bool work = pool->wake.wait_for(lock, pool->idle_end,
                                              [&] { return !pool->jobs.empty() || pool->stopping; });
        --pool->idle;
        // False means the idle period passed with neither a job nor a stop, so this thread ends.
        if (!work) break;
    }
    if (--pool->threads == 0) pool->all_ended.notify_all();
}

void Runtime::Pool::start_thread(const std::shared_ptr<Pool>& self) {
    // Two queued jobs and one idle thread call for a new thread; one job and one idle thread need
    // only a wake-up. At the limit, a busy thread finds the job when it returns to the queue.
    if (jobs.size() <= idle || threads >= limit) return wake.notify_one();
    try {
        std::thread(run, self).detach();
        // The caller's lock holds the new thread at the top of run(), so it cannot lower the count
        // before this raises it.
        ++threads;
    } catch (const std::system_error&) {
        wake.notify_one();  // a busy thread takes the job later
    }
}

Runtime::Runtime(Options options) : work_(boost::asio::make_work_guard(io_)), blocking_(std::make_shared<Pool>()) {
    blocking_->limit = options.blocking_threads == 0 ? 1 : options.blocking_threads;
    blocking_->idle_end = options.idle_thread_end;
    // Linux allows 15 bytes and a terminator in a thread name; a longer one would be rejected.
    const std::string name = options.name.substr(0, 15);
    for (std::size_t i = 0; i < options.workers; ++i) {
        workers_.emplace_back([this, name] {
            pthread_setname_np(pthread_self(), name.c_str());
            io_.run();
        });
    }
}

Runtime::~Runtime() {
    work_.reset();
    io_.stop();
    for (auto& t : workers_) t.join();
    std::unique_lock lock(blocking_->mutex);
    blocking_->stopping = true;
    blocking_->wake.notify_all();
    blocking_->all_ended.wait(lock, [&] { return blocking_->threads == 0; });
}

void Runtime::spawn_blocking(std::move_only_function<void()> job) {
    // The count falls when the job's state goes, run or not.
    struct Counted {
        std::shared_ptr<std::atomic<std::size_t>> count;
        std::move_only_function<void()> job;
        ~Counted() {
            job = nullptr;
            if (count) --*count;
        }
    };
    ++*blocking_jobs_;
    auto counted = std::make_shared<Counted>();
    counted->count = blocking_jobs_;
    counted->job = std::move(job);
    std::lock_guard lock(blocking_->mutex);
    blocking_->jobs.emplace_back([counted = std::move(counted)]() mutable {
        auto held = std::move(counted);
        held->job();
    });
    blocking_->start_thread(blocking_);
}

}  // namespace kavelon_delivery
