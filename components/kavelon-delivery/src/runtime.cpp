#include "kavelon_delivery/runtime.hpp"

#include <boost/asio/post.hpp>

#include <pthread.h>

namespace kavelon_delivery {

Runtime::Runtime(Options options)
    : work_(boost::asio::make_work_guard(io_)), blocking_(options.blocking_threads == 0 ? 1 : options.blocking_threads) {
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
    blocking_.join();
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
    boost::asio::post(blocking_, [counted = std::move(counted)]() mutable {
        auto held = std::move(counted);
        held->job();
    });
}

}  // namespace kavelon_delivery
