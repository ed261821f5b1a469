#include "kavelon_base_testing/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace kavelon_base_testing {
namespace {

std::string resolve(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const auto candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Everything the child may do between fork and exec, prepared beforehand:
// the child of a threaded process may only make plain system calls.
struct Launch {
    const char* path;
    char* const* argv;
    char* const* envp;
    int stdin_fd, stdout_fd;
    bool quiet;
    const std::vector<int>& keep;  // sorted
    pid_t parent;
    int report;  // close-on-exec; carries errno when exec fails
};

void close_all_but(const std::vector<int>& keep) {
    unsigned from = 3;
    for (const int fd : keep) {
        if (fd < static_cast<int>(from)) continue;
        if (fd > static_cast<int>(from)) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

[[noreturn]] void become(const Launch& l) {
    ::setpgid(0, 0);
    // Armed after the fork: a parent that ended before it was armed is seen here.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != l.parent) ::_exit(127);
    if (l.stdin_fd >= 0) ::dup2(l.stdin_fd, 0);
    if (l.stdout_fd >= 0) ::dup2(l.stdout_fd, 1);
    if (l.quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
    }
    close_all_but(l.keep);
    ::execve(l.path, l.argv, l.envp);
    const int error = errno;
    (void)!::write(l.report, &error, sizeof error);
    ::_exit(127);
}

// True when the child reported a failed exec before the pipe closed.
bool exec_failed(int report) {
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

}  // namespace

ChildProcess::ChildProcess(const ChildSetup& setup) {
    const std::string path = setup.argv.empty() ? std::string() : resolve(setup.argv.front());
    int report[2];
    if (path.empty() || ::pipe2(report, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = setup.argv;
    std::vector<std::string> env = setup.env.value_or(std::vector<std::string>{});
    const auto argv = pointers(args);
    const auto envp = pointers(env);
    std::vector<int> keep = setup.pass_fds;
    keep.push_back(report[1]);
    std::sort(keep.begin(), keep.end());
    const Launch launch{path.c_str(), argv.data(), setup.env ? envp.data() : environ, setup.stdin_fd, setup.stdout_fd,
                        setup.quiet, keep, ::getpid(), report[1]};
    const pid_t pid = ::fork();
    if (pid == 0) become(launch);
    ::close(report[1]);
    if (pid > 0) ::setpgid(pid, pid);  // whichever side comes first makes the group
    const bool failed = pid < 0 || exec_failed(report[0]);
    ::close(report[0]);
    if (pid > 0 && failed) ::waitpid(pid, nullptr, 0);
    if (!failed) pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) kill_and_reap();
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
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
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        status_ = -1;  // reaped elsewhere: nothing left to wait for
        return status_;
    }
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
    status_ = reaped == pid_ ? status_of(raw) : -1;
    return *status_;
}

}  // namespace kavelon_base_testing
