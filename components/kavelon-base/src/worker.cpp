/*
 * Starts background threads without letting a failed start or an exception from the work escape as
 * a crash, and offers helpers for joining, counting processors and lowering priority. spawn first
 * asks a mutex-guarded counter whether a test wants this start refused, then creates the thread. A
 * refused start takes the same path as a real one: it is logged and an empty Worker is returned,
 * so callers must be ready for that.
 */
#include "kavelon_base/worker.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>

#include "kavelon_base/log.hpp"

namespace kavelon_base::worker {

namespace {

// The next skip spawns pass and the count after them fail; lock guards both numbers.
struct Refusals {
    std::mutex lock;
    std::size_t skip = 0;
    std::size_t count = 0;
};

Refusals& refusals() {
    static Refusals r;
    return r;
}

void refuse_when_asked() {
    Refusals& r = refusals();
    const std::lock_guard guard(r.lock);
    if (r.count == 0) return;
    if (r.skip > 0) {
        --r.skip;
        return;
    }
    --r.count;
    // std::thread throws this same kind of error when the system has no thread to give, so one
    // handler in spawn serves both.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace

Worker spawn(std::function<void()> work) {
    try {
        refuse_when_asked();
        return Worker(std::thread([work = std::move(work)]() mutable {
            // An exception leaving a thread's function would end the process, so it stops here and
            // is logged.
            try {
                work();
            } catch (const std::exception& e) {
                LOG_ERROR("worker", "фоновая задача завершилась сбоем: {}", e.what());
            } catch (...) {
                LOG_ERROR("worker", "фоновая задача завершилась сбоем");
            }
        }));
    } catch (const std::system_error& e) {
        LOG_ERROR("worker", "не удалось запустить фоновый поток: {}", e.what());
        return Worker();
    }
}

void reap(std::vector<Worker> workers) {
    if (workers.empty()) return;
    try {
        // The joins happen on a detached thread, so the caller does not wait for the workers.
        std::thread([workers = std::move(workers)]() mutable {
            for (auto& w : workers) w.join();
        }).detach();
    } catch (const std::system_error& e) {
        // The workers went down with the closure and are detached.
        LOG_ERROR("worker", "не удалось запустить поток сборки: {}", e.what());
    }
}

std::optional<std::size_t> available_parallelism() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this thread may use, which can be fewer than the
    // machine has.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    const unsigned hinted = std::thread::hardware_concurrency();
    if (hinted > 0) return hinted;
    return std::nullopt;
}

void lower_priority(int steps) {
    // On Linux a thread's nice value is its own: this thread alone yields.
    const auto self = static_cast<id_t>(::gettid());
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, self, std::min(now + steps, 19));
}

// Replaces an earlier request. With count 2 and skip 1, the next spawn works, the two after it
// fail, and later ones work again.
void testing::refuse_next_spawns(std::size_t count, std::size_t skip) {
    Refusals& r = refusals();
    const std::lock_guard guard(r.lock);
    r.skip = skip;
    r.count = count;
}

}  // namespace kavelon_base::worker
