#pragma once
// The real program started as a child with the given arguments, an
// environment of its own and what it takes from the test's. Killed with the
// object if still running, and with the test if that is killed first.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base_testing/child_process.hpp"

namespace kavelon_test {

// What a program started by a test takes from it: the path and the
// sanitizer settings, with the third party leak suppressions. The leak
// checker of this toolchain may take the allocator's header before a
// library's dynamic TLS block for the block's bounds and crash scanning
// them at exit, so those blocks are not tracked: a pointer held only there
// could be reported as a leak, none is hidden.
inline std::vector<std::string> passed_on_environment() {
    std::vector<std::string> env;
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    }
    env.push_back(std::string("LSAN_OPTIONS=intercept_tls_get_addr=0:suppressions=") + KAVELON_SOURCE_ROOT +
                  "/components/kavelon-desktop/tests/third_party_leaks.supp");
    return env;
}

class SpawnedProgram {
public:
    // `args` without the program name; `env` as NAME=value.
    SpawnedProgram(const std::vector<std::string>& args, std::vector<std::string> env)
        : child_(setup(args, std::move(env))) {}

    bool started() const { return child_.started(); }
    // The exit status once it ended within the time; none otherwise.
    std::optional<int> wait(std::chrono::seconds limit) { return child_.wait_for(limit); }

private:
    static kavelon_base_testing::ChildSetup setup(const std::vector<std::string>& args, std::vector<std::string> env) {
        for (auto& entry : passed_on_environment()) env.push_back(std::move(entry));
        std::vector<std::string> argv{KAVELON_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return {.argv = std::move(argv), .env = std::move(env)};
    }

    kavelon_base_testing::ChildProcess child_;
};

}  // namespace kavelon_test
