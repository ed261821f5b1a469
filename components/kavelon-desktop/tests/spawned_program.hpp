#pragma once
// The real program started as a child with the given arguments and an
// environment of its own: the sanitizer settings are passed on, the third
// party leak suppressions added. Killed with the object if still running,
// and with the test if that is killed first.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base_testing/child_process.hpp"

namespace kavelon_test {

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
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        }
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + KAVELON_SOURCE_ROOT +
                      "/components/kavelon-desktop/tests/third_party_leaks.supp");
        std::vector<std::string> argv{KAVELON_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return {.argv = std::move(argv), .env = std::move(env)};
    }

    kavelon_base_testing::ChildProcess child_;
};

}  // namespace kavelon_test
