/*
 * Runs tasks on background threads, logging their failures instead of letting them end the
 * process, and joins a batch of workers without holding up the caller.
 */
#include "kavelon_ui/worker.hpp"

#include <exception>
#include <system_error>

#include "kavelon_base/log.hpp"

namespace kavelon_ui::worker {

Worker spawn(std::function<void()> work) {
    try {
        // An exception leaving a thread's function would call std::terminate, so these handlers
        // must stay inside the lambda.
        return Worker(std::thread([work = std::move(work)]() mutable {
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
        // A join lasts as long as its work does, hence the separate detached thread.
        std::thread([workers = std::move(workers)]() mutable {
            for (auto& w : workers) w.join();
        }).detach();
    } catch (const std::system_error& e) {
        // The workers went down with the closure and are detached.
        LOG_ERROR("worker", "не удалось запустить поток сборки: {}", e.what());
    }
}

}  // namespace kavelon_ui::worker
