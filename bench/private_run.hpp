#pragma once
// Runs a measured piece of work in a forked child inside a private network
// namespace (only loopback up), for the benchmarks with real peers. The child
// reports its time and memory through a pipe.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "private_network.hpp"

namespace kavelon_bench {

struct ChildRun {
    double seconds = 0;
    long peak_kib = 0;   // the child's peak resident size
    long start_kib = 0;  // its resident size before the work
};

inline long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

template <class Work>
std::optional<ChildRun> in_private_network(Work work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string line = "fail";
        if (!kavelon_delivery::testing::enter_private_network()) {
            if (std::optional<ChildRun> r = work())
                line = std::to_string(r->seconds) + " " + std::to_string(r->peak_kib) + " " + std::to_string(r->start_kib);
        }
        (void)!::write(fds[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[128] = {};
    const auto n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun r;
    if (n <= 0 || std::sscanf(buffer, "%lf %ld %ld", &r.seconds, &r.peak_kib, &r.start_kib) != 3) return std::nullopt;
    return r;
}

}  // namespace kavelon_bench
