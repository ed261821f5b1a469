#pragma once
// A child program of the window tests whose standard output is read line
// by line. It never outlives the test (a process group of its own and a
// parent-death signal, as every child a test starts).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base_testing/child_process.hpp"

namespace kavelon_test {

class ChildProcess {
public:
    // `argv[0]` is the program's path; `env` as NAME=value, the whole of it.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> env) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        child_.emplace(kavelon_base_testing::ChildSetup{
            .argv = std::move(argv), .env = std::move(env), .stdout_fd = fds[1], .quiet = true});
        ::close(fds[1]);
        out_ = fds[0];
    }
    // Asks it to end, then takes its group down.
    ~ChildProcess() {
        if (child_) (void)child_->stop(SIGTERM, std::chrono::seconds(10));
        if (out_ >= 0) ::close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool started() const { return child_ && child_->started(); }

    // The next line it printed, within the time.
    std::optional<std::string> line(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string out = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return out;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (out_ < 0 || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[256];
            const auto n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // True once it ended within the time.
    bool wait(std::chrono::milliseconds limit) { return child_ && child_->wait_for(limit).has_value(); }

private:
    std::optional<kavelon_base_testing::ChildProcess> child_;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace kavelon_test
