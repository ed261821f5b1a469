#pragma once
// A process a test starts (a server, a tool, the program itself) that never
// outlives the test: it leads a process group of its own, which the object
// takes down with everything the child started in it, and the kernel kills
// it when the thread that started it ends, also when the test is killed at
// its time-out. Start it from the test's own thread, never from a worker
// that ends before the child should.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kavelon_base_testing {

struct ChildSetup {
    // argv[0] is a path, or a name looked up in the test's PATH.
    std::vector<std::string> argv = {};
    // NAME=value; the test's own environment when none is given.
    std::optional<std::vector<std::string>> env = std::nullopt;
    int stdin_fd = -1;   // becomes the child's 0 when set
    int stdout_fd = -1;  // becomes its 1 when set
    bool quiet = false;  // its 2 goes to /dev/null
    // Kept open in the child under the same numbers; every other descriptor
    // beyond 2 is closed there.
    std::vector<int> pass_fds = {};
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildSetup& setup);
    // Kills the group (SIGKILL) if it still runs, and reaps the child.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be run at all.
    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // The exit status (128 + the signal when killed) once it ended within
    // `limit`; the rest of its group is killed then. None while it runs.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    [[nodiscard]] bool running() { return !wait_for(std::chrono::milliseconds(0)); }
    // Sends `signal` to the child alone and waits up to `limit` for it to
    // end; kills the group after that either way. Its status, 128 + 9 when
    // it had to be killed.
    int stop(int signal, std::chrono::milliseconds limit);

private:
    std::optional<int> reap_if_ended();
    int kill_and_reap();

    pid_t pid_ = 0;
    std::optional<int> status_;
};

}  // namespace kavelon_base_testing
