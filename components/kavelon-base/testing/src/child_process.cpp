/*
 * Watches and ends a child process together with its process group. wait_for polls reap_if_ended,
 * and stop sends a signal first and falls back to a group kill. Both end in kill_and_reap, which
 * stores the status in status_, so later calls return it without touching a process id that may
 * have been reused.
 */
#include "kavelon_base_testing/child_process.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "launch.hpp"

namespace kavelon_base_testing {
namespace {

// A child killed by SIGKILL (9) yields 137.
int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

ChildProcess::ChildProcess(const ChildSetup& setup) : pid_(launch(setup)) {}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) kill_and_reap();
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the deadline, so a limit of 0 still polls once.
        if (auto status = reap_if_ended()) return status;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ChildProcess::stop(int signal, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    if (auto status = reap_if_ended()) return *status;
    ::kill(pid_, signal);
    if (auto status = wait_for(limit)) return *status;
    return kill_and_reap();
}

std::optional<int> ChildProcess::reap_if_ended() {
    if (status_ || pid_ <= 0) return status_;
    siginfo_t info{};
    int rc = 0;
    do {
        // WNOWAIT leaves the ended child as a zombie, which keeps its id from being reused before
        // the group is killed.
        rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        status_ = -1;  // reaped elsewhere: nothing left to wait for
        return status_;
    }
    // With WNOHANG and nothing ended, waitid succeeds and si_pid stays 0.
    if (info.si_pid != pid_) return std::nullopt;
    // Unreaped, it still holds its group id: what it left running goes now.
    return kill_and_reap();
}

int ChildProcess::kill_and_reap() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int raw = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid_, &raw, 0);
    } while (reaped < 0 && errno == EINTR);
    // -1 marks a status that could not be collected.
    status_ = reaped == pid_ ? status_of(raw) : -1;
    return *status_;
}

}  // namespace kavelon_base_testing
