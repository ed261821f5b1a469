#pragma once
// Runs a test body in a forked child inside a fresh network namespace with
// only loopback up, so real peers and relays can reach nothing else. The
// child's failures print as usual; its exit status tells the parent.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace kavelon_delivery::testing {

// Down, loopback drops every packet: peers on it go silent to each other
// without a word. Only inside a private namespace.
inline bool set_loopback(bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    done = done && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return done;
}

// In a forked child: a new network namespace with loopback up, or a reason.
inline const char* enter_private_network() {
    if (::unshare(CLONE_NEWNET) != 0) return "cannot make a private network namespace";
    if (!set_loopback(true)) return "cannot bring loopback up in the private namespace";
    return nullptr;
}

// 0 when the body passed; fails (never skips) when no namespace can be made.
// The limit only ends a body that hangs: generous for a busy machine.
inline int run_in_private_network(const std::function<void()>& body, unsigned limit_seconds = 900) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Ends with the test even when that is killed at its time-out; what
        // the body starts is bound to this child in turn.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(3);
        ::alarm(limit_seconds);
        if (const char* problem = enter_private_network()) {
            std::fprintf(stderr, "%s: %s\n", problem, std::strerror(errno));
            ::_exit(3);
        }
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kavelon_delivery::testing
