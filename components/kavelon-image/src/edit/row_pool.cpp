#include "edit/row_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kavelon_image::rows {
namespace {

// Below this much work a job runs inline: waking workers costs more.
constexpr std::size_t kMinParallelCost = 32 * 1024;
// Chunks per participating thread, so uneven chunks still balance.
constexpr std::size_t kChunksPerThread = 4;

std::atomic<unsigned> g_thread_limit{0};

struct Job {
    RangeFn fn;
    void* context;
    std::size_t count;
    std::size_t chunk;
    std::size_t chunks;
    std::atomic<std::size_t> next{0};
    unsigned max_helpers;  // workers allowed to join besides the caller
    unsigned helpers = 0;  // workers that joined (guarded by the pool mutex)
    unsigned active = 0;   // workers still inside (guarded by the pool mutex)

    std::mutex error_mutex;
    std::exception_ptr error;

    // Claims and runs chunks until none is left. A failure stops further
    // chunks and is rethrown to the caller once every helper has left.
    void drain() noexcept {
        for (;;) {
            std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            std::size_t b = c * chunk;
            std::size_t e = std::min(count, b + chunk);
            try {
                fn(context, b, e);
            } catch (...) {
                next.store(chunks, std::memory_order_relaxed);
                std::lock_guard lock(error_mutex);
                if (!error) error = std::current_exception();
            }
        }
    }
    bool exhausted() const { return next.load(std::memory_order_relaxed) >= chunks; }
};

class Pool {
public:
    Pool() {
        unsigned hw = std::thread::hardware_concurrency();
        unsigned workers = hw > 1 ? hw - 1 : 0;
        workers_.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }

    void execute(Job& job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&job);
        }
        if (job.max_helpers >= worker_count()) wake_.notify_all();
        else for (unsigned i = 0; i < job.max_helpers; ++i) wake_.notify_one();

        job.drain();

        std::unique_lock lock(mutex_);
        auto it = std::find(queue_.begin(), queue_.end(), &job);
        if (it != queue_.end()) queue_.erase(it);
        done_.wait(lock, [&] { return job.active == 0; });
        lock.unlock();
        if (job.error) std::rethrow_exception(job.error);
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Job* job = queue_.front();
            if (job->exhausted() || job->helpers >= job->max_helpers) {
                queue_.pop_front();
                continue;
            }
            ++job->helpers;
            ++job->active;
            lock.unlock();
            job->drain();
            lock.lock();
            if (--job->active == 0) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Never destroyed: a detached render thread may still be inside a job while
// the process exits, and must not meet a pool whose workers were joined.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

}  // namespace

void set_thread_limit(unsigned limit) { g_thread_limit.store(limit, std::memory_order_relaxed); }

void run(std::size_t count, std::size_t cost_per_item, RangeFn fn, void* context) {
    if (count == 0) return;
    unsigned limit = g_thread_limit.load(std::memory_order_relaxed);
    if (count < 2 || limit == 1 || count * std::max<std::size_t>(cost_per_item, 1) < kMinParallelCost) {
        fn(context, 0, count);
        return;
    }
    Pool& p = pool();
    unsigned threads = p.worker_count() + 1;
    if (limit != 0) threads = std::min(threads, limit);
    if (threads <= 1) {
        fn(context, 0, count);
        return;
    }
    std::size_t want = std::min<std::size_t>(count, std::size_t{threads} * kChunksPerThread);
    Job job;
    job.fn = fn;
    job.context = context;
    job.count = count;
    job.chunk = (count + want - 1) / want;
    job.chunks = (count + job.chunk - 1) / job.chunk;
    job.max_helpers = threads - 1;
    p.execute(job);
}

}  // namespace kavelon_image::rows
