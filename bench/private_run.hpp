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

// The line `work` gives in a forked child inside the namespace; none when
// the namespace cannot be made or the work gives nothing.
template <class Work>
std::optional<std::string> line_from_private_network(Work work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string line = "fail";
        if (!kavelon_delivery::testing::enter_private_network()) {
            if (std::optional<std::string> given = work()) line = *given;
        }
        (void)!::write(fds[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[256] = {};
    const auto n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n <= 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

template <class Work>
std::optional<ChildRun> in_private_network(Work work) {
    const auto line = line_from_private_network([&]() -> std::optional<std::string> {
        const std::optional<ChildRun> r = work();
        if (!r) return std::nullopt;
        return std::to_string(r->seconds) + " " + std::to_string(r->peak_kib) + " " + std::to_string(r->start_kib);
    });
    ChildRun r;
    if (!line || std::sscanf(line->c_str(), "%lf %ld %ld", &r.seconds, &r.peak_kib, &r.start_kib) != 3)
        return std::nullopt;
    return r;
}

}  // namespace kavelon_bench
