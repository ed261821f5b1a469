#include "launch.hpp"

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
    out.reserve(texts.size() + 1);
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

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

pid_t launch(const ChildSetup& setup) {
    const std::string path = setup.argv.empty() ? std::string() : resolve(setup.argv.front());
    int report[2];
    if (path.empty() || ::pipe2(report, O_CLOEXEC) != 0) return 0;
    std::vector<std::string> args = setup.argv;
    std::vector<std::string> env = setup.env.value_or(std::vector<std::string>{});
    const auto argv = pointers(args);
    const auto envp = pointers(env);
    std::vector<int> keep = setup.pass_fds;
    keep.push_back(report[1]);
    std::sort(keep.begin(), keep.end());
    const Launch plan{path.c_str(), argv.data(), setup.env ? envp.data() : environ, setup.stdin_fd, setup.stdout_fd,
                        setup.quiet, keep, ::getpid(), report[1]};
    const pid_t pid = ::fork();
    if (pid == 0) become(plan);
    ::close(report[1]);
    if (pid > 0) ::setpgid(pid, pid);  // whichever side comes first makes the group
    const bool failed = pid < 0 || exec_failed(report[0]);
    ::close(report[0]);
    if (pid > 0 && failed) ::waitpid(pid, nullptr, 0);
    return failed ? 0 : pid;
}

}  // namespace kavelon_base_testing
